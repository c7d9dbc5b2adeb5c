/*
 * Checks that CreateDownloadMetaSimple accepts a serialized meta only when its digest count fits
 * its size, and that it reads the size and digests back in order.
 */
#include <gtest/gtest.h>

#include "stub/downloader/downloadmeta.h"

namespace downloader {
namespace {

// Digest i is filled with the byte i + 1 so that digests can be told apart; `extra` bytes are
// appended after the serialized meta.
Buffer MetaBytes(std::int64_t size, std::size_t digests, std::size_t extra = 0) {
  DownloadMeta meta;
  meta.size = size;
  meta.digests.resize(digests);
  for (std::size_t i = 0; i < digests; ++i) meta.digests[i].fill(static_cast<std::uint8_t>(i + 1));
  auto bytes = SerializeDownloadMeta(meta);
  bytes.resize(bytes.size() + extra);
  Buffer buffer;
  buffer.Assign(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return buffer;
}

TEST(DownloadMetaTest, AcceptsOnlyMetasWhoseDigestsFitTheSize) {
  struct Case {
    const char* name;
    Buffer buffer;
    bool accepted;
  };
  // A size needs one digest per started block: kBlockSize + 1 bytes take two digests, and
  // kBlockSize bytes take one.
  Case cases[] = {
      {"empty file", MetaBytes(0, 0), true},
      {"one short block", MetaBytes(1, 1), true},
      {"exactly one block", MetaBytes(kBlockSize, 1), true},
      {"one byte into the second block", MetaBytes(kBlockSize + 1, 2), true},
      {"too few digests", MetaBytes(kBlockSize + 1, 1), false},
      {"too many digests", MetaBytes(kBlockSize, 2), false},
      {"trailing byte", MetaBytes(10, 1, 1), false},
      {"negative size", MetaBytes(-1, 0), false},
      {"no size", Buffer(), false},
      {"absurd size", MetaBytes(std::int64_t{1} << 46, 0), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadMeta meta;
    EXPECT_EQ(CreateDownloadMetaSimple(meta, c.buffer), c.accepted);
  }
}

TEST(DownloadMetaTest, ReadsSizeAndDigestsInOrder) {
  DownloadMeta meta;
  ASSERT_TRUE(CreateDownloadMetaSimple(meta, MetaBytes(3 * kBlockSize - 5, 3)));
  EXPECT_EQ(meta.size, 3 * kBlockSize - 5);
  ASSERT_EQ(meta.digests.size(), 3u);
  EXPECT_EQ(meta.digests[0][0], 1);
  // Digest 0 is all 1s and digest 2 is all 3s, so these two bytes show that the order was kept.
  EXPECT_EQ(meta.digests[2][19], 3);
}

}  // namespace
}  // namespace downloader
