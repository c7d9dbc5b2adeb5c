/*
 * Tests BufferedFile over a 600000-byte file written to a sandbox disk folder. The tests check
 * that reads at any position match the content, where the cache range lands for forward and
 * backward reading and at the file's end, and that large reads skip the cache. They also check
 * that writes reach the file and cut the cache short, that mode zero starts empty, and that Lock
 * empties the cache.
 */
#include "shared/ixa/bufferedfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sandbox.h"
#include "shared/ixa/win32diskfilesys.h"
#include "test_util.h"

namespace {

using ixatest::W;

// Every byte tells its position, so misplaced reads show.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class BufferedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = Pattern(600000);
    path_ = W(sandbox_.path("big.bin"));
    IxaFilePtr file(disk_.OpenWrite(path_));
    ASSERT_EQ(file->Write(content_.data(), static_cast<std::uint32_t>(content_.size())), content_.size());
  }
  IxaFilePtr OpenBuffered(int mode = IxaFile::kReadOnly) {
    IxaFile* inner = mode == IxaFile::kReadOnly ? disk_.OpenRead(path_) : disk_.OpenUpdate(path_);
    // The buffered result takes over the inner file; null when opening fails.
    return IxaFilePtr(inner ? inner->Buffered() : nullptr);
  }
  std::string ReadAt(IxaFile& file, std::int64_t pos, std::uint32_t count) {
    std::string out(count, '\0');
    file.Seek(pos, IxaFile::kFromStart);
    // Shrunk to what Read returned, so short reads at the end show in comparisons.
    out.resize(file.Read(out.data(), count));
    return out;
  }
  // Valid only because Buffered() on this disk file returns a BufferedFile.
  static BufferedFile& Cache(IxaFilePtr& file) { return static_cast<BufferedFile&>(*file); }

  plat::testing::Sandbox sandbox_;
  Win32DiskFileSys disk_;
  std::wstring path_;
  std::string content_;
};

TEST_F(BufferedFileTest, ReadsMatchTheFileInAnyOrder) {
  IxaFilePtr file = OpenBuffered();
  ASSERT_TRUE(file);
  struct Case { std::int64_t pos; std::uint32_t count; };
  const Case cases[] = {{0, 100},       {599990, 100}, {131000, 200},  {300000, 99000},
                        {250000, 512},  {0, 600000},   {500000, 30000}, {1, 1}};
  for (const auto& c : cases) {
    // Clipped at the end: 599990 + 100 expects 10 bytes.
    const std::size_t expected = std::min<std::size_t>(c.count, content_.size() - c.pos);
    EXPECT_EQ(ReadAt(*file, c.pos, c.count), content_.substr(c.pos, expected)) << c.pos << "+" << c.count;
  }
}

TEST_F(BufferedFileTest, ForwardReadingCachesAheadBackwardReadingCachesBehind) {
  IxaFilePtr file = OpenBuffered();
  ReadAt(*file, 200000, 10);
  EXPECT_EQ(Cache(file).cacheStart(), 200000);  // first fill: no direction yet
  EXPECT_EQ(Cache(file).cacheLength(), BufferedFile::kCacheSize);
  ReadAt(*file, 400000, 10);
  EXPECT_EQ(Cache(file).cacheStart(), 400000);  // forwards: no look-behind

  // Backwards, the average direction turns negative and the range starts before the position.
  ReadAt(*file, 300000, 10);
  ReadAt(*file, 150000, 10);
  EXPECT_LT(Cache(file).direction(), 0.0f);
  EXPECT_LT(Cache(file).cacheStart(), 150000);
  // Backward reading starts the range at most 80% of the cache size before the position.
  EXPECT_GE(Cache(file).cacheStart(), 150000 - BufferedFile::kCacheSize * 8 / 10);
  EXPECT_EQ(ReadAt(*file, 140000, 16), content_.substr(140000, 16));
}

TEST_F(BufferedFileTest, RangeStaysInsideTheFileAndLargeReadsBypassTheCache) {
  IxaFilePtr file = OpenBuffered();
  ReadAt(*file, 599000, 10);
  // Near the end, the range is placed so that it ends exactly at the file's size.
  EXPECT_EQ(Cache(file).cacheStart() + Cache(file).cacheLength(), 600000);

  IxaFilePtr other = OpenBuffered();
  ASSERT_TRUE(other);
  EXPECT_EQ(ReadAt(*other, 1000, 100000), content_.substr(1000, 100000));
  EXPECT_EQ(Cache(other).cacheLength(), 0);  // 100,000 > 98,304: read directly
}

TEST_F(BufferedFileTest, WritesGoThroughAndTheCacheForgetsThem) {
  IxaFilePtr file = OpenBuffered(IxaFile::kOpenAlways);
  ASSERT_TRUE(file);
  ReadAt(*file, 1000, 10);  // cache [1000, 1000 + 128 KiB)
  file->Seek(5000, IxaFile::kFromStart);
  ASSERT_EQ(file->Write("NEW", 3), 3u);
  // The cache is cut back to end at the written position, so the stale bytes are not read back.
  EXPECT_EQ(Cache(file).cacheStart() + Cache(file).cacheLength(), 5000);
  EXPECT_EQ(ReadAt(*file, 4998, 7), content_.substr(4998, 2) + "NEW" + content_.substr(5003, 2));

  file->Seek(0, IxaFile::kFromEnd);
  file->Write("tail", 4);
  EXPECT_EQ(file->GetSize(), 600004);
  EXPECT_EQ(file->Seek(1 << 30, IxaFile::kFromStart), 600004);  // clamped to the known size
  file.reset();
  IxaFilePtr check(disk_.OpenRead(path_));
  // The appended bytes reach the disk after the buffered file is closed.
  EXPECT_EQ(check->GetSize(), 600004);
}

TEST_F(BufferedFileTest, ModeZeroStartsEmpty) {
  // OpenWrite truncates; release hands the file to Buffered(), which takes it over.
  IxaFilePtr file(IxaFilePtr(disk_.OpenWrite(path_)).release()->Buffered());
  EXPECT_EQ(file->GetSize(), 0);
  char byte;
  EXPECT_EQ(file->Read(&byte, 1), 0u);
}

TEST_F(BufferedFileTest, LockRestartsTheInnerFile) {
  IxaFilePtr file = OpenBuffered();
  ReadAt(*file, 70000, 10);
  const auto* mapped = static_cast<const char*>(file->Lock(IxaFile::kLockRead));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::string(mapped + 70000, 10), content_.substr(70000, 10));
  EXPECT_EQ(Cache(file).cacheLength(), 0);
  file->Unlock();
  // Reading still works after the lock is released.
  EXPECT_EQ(ReadAt(*file, 10, 10), content_.substr(10, 10));
}

}  // namespace
