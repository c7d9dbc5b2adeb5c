/*
 * Tests two synchronous helpers: VerifyFileWithMeta, which checks a file on disk against block
 * meta built by MetaOf, and DownloadToMemory, which fetches a URL from nginx into a Buffer. Each
 * case writes its file into the fixture's folder first.
 */
#include "fixture.h"
#include "stub/downloader/syncdownload.h"

namespace downloader::testing {
namespace {

using stubframework::utils::DownloadToMemory;
using stubframework::utils::VerifyFileWithMeta;

class SyncDownloadTest : public TransferTest {};

// Copies the string's bytes into a Buffer through Assign, with the size cast to 32 bits.
Buffer BufferOf(const std::string& bytes) {
  Buffer buffer;
  buffer.Assign(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return buffer;
}

TEST_F(SyncDownloadTest, VerifiesOnlyAFileWithExactlyTheListedBlocks) {
  // 3 * kBlockSize - 7 bytes make the last block 7 bytes short of full, so the cases cover a
  // partial final block.
  const std::string content = RandomBytes(3 * kBlockSize - 7, 30);
  const Buffer meta = BufferOf(MetaOf(content));
  std::string damaged = content;
  // Flips one bit in the first byte of the third block, the short last one.
  damaged[2 * kBlockSize] ^= 1;
  struct Case {
    const char* name;
    std::string onDisk;
    bool verified;
  };
  const Case cases[] = {
      {"exact", content, true},
      {"one block shorter", content.substr(0, 2 * kBlockSize), false},
      {"one block longer", content + RandomBytes(kBlockSize, 31), false},
      {"damaged last block", damaged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("file"), c.onDisk);
    EXPECT_EQ(VerifyFileWithMeta(Path("file"), meta), c.verified);
  }
  EXPECT_FALSE(VerifyFileWithMeta(Path("missing"), meta));
  EXPECT_FALSE(VerifyFileWithMeta(Path("file"), BufferOf("short")));
}

TEST_F(SyncDownloadTest, DownloadsIntoMemory) {
  REQUIRE_NGINX(nginx);
  const std::string content = RandomBytes(70000, 32);
  WriteFile(Path("www/list.xml"), content);
  Buffer out;
  // out starts with other bytes, so the equality below shows that a download replaces them rather
  // than appending.
  out.Assign("old", 3);
  ASSERT_TRUE(DownloadToMemory(nginx->Url("/list.xml"), out));
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(out.data()), out.size()) == content);
  // A 404 and a non-HTTP scheme both return false.
  EXPECT_FALSE(DownloadToMemory(nginx->Url("/missing.xml"), out));
  EXPECT_FALSE(DownloadToMemory("ftp://127.0.0.1/list.xml", out));
}

}  // namespace
}  // namespace downloader::testing
