#include "stub/core/positionedreader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "stub/core/unpack.h"

namespace stubframework::zip {
namespace {

class ErrorSink : public IUnpackSink {
 public:
  void Progress(std::uint64_t, std::uint64_t) override {}
  void Error(int systemError) override { errors.push_back(systemError); }
  std::vector<int> errors;
};

// Every byte tells its own position, so that a byte from the wrong place shows.
std::string PositionalBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

struct ReadCase {
  std::uint64_t offset;
  std::size_t length;
};

// One reader through a sequence of reads, as the unpacking makes them: forwards with overlaps
// across the end of its block, a read larger than the block, a jump back, and a read up to
// the end of the stream.
TEST(PositionedReader, ViewsAndCopiesHoldTheBytesAtTheirOffsets) {
  constexpr std::size_t kMiB = 1 << 20;
  const std::string bytes = PositionalBytes(5 * kMiB + 123);
  std::istringstream in(bytes);
  ErrorSink sink;
  PositionedReader reader(in, &sink);
  ASSERT_EQ(reader.Size(), bytes.size());

  const ReadCase cases[] = {
      {0, 30},
      {30, 700000},
      {kMiB - 10, 400000},        // partly held already
      {kMiB + 390000, 3 * kMiB},  // larger than a block
      {100, 5000},                // back to the start
      {bytes.size() - 1000, 1000},
      {bytes.size(), 0},
  };
  for (const auto& c : cases) {
    const std::string expected = bytes.substr(static_cast<std::size_t>(c.offset), c.length);
    const unsigned char* view = reader.View(c.offset, c.length);
    ASSERT_NE(view, nullptr) << c.offset;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), c.length), expected) << c.offset;
    std::string copy(c.length, '\0');
    ASSERT_TRUE(reader.ReadAt(c.offset, copy.data(), c.length)) << c.offset;
    EXPECT_EQ(copy, expected) << c.offset;
  }
  EXPECT_TRUE(sink.errors.empty());
}

TEST(PositionedReader, AReadPastTheEndFailsAndIsReported) {
  const std::string bytes = PositionalBytes(5000);
  std::istringstream in(bytes);
  ErrorSink sink;
  PositionedReader reader(in, &sink);
  EXPECT_EQ(reader.View(4000, 1001), nullptr);
  std::string copy(2000, '\0');
  EXPECT_FALSE(reader.ReadAt(4500, copy.data(), copy.size()));
  EXPECT_EQ(sink.errors, (std::vector<int>{EIO, EIO}));
  ASSERT_NE(reader.View(4000, 1000), nullptr);  // what is there still reads
}

}  // namespace
}  // namespace stubframework::zip
