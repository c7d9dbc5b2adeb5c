// Line and string reading over files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/ixa/ixafile.h"
#include "test_util.h"

namespace {

using Lines = std::vector<std::string>;

// Collects lines until ReadLine reports nothing more.
Lines ReadLinesOf(const std::string& bytes) {
  IxaFilePtr file = ixatest::ViewOf(bytes);
  Lines lines;
  std::string line;
  while (file->ReadLine(line)) lines.push_back(line);
  return lines;
}

TEST(ReadLine, LineEnds) {
  struct Case { const char* name; std::string bytes; Lines expected; };
  // A CR and LF together, in either order, end one line. The same character twice ends two lines.
  // NUL ends a line on its own, so "a\0\nb" gives a, an empty line and b.
  const Case cases[] = {
      {"CR LF and LF CR are one end", std::string("a\r\nb\n\rc"), {"a", "b", "c"}},
      {"CR CR is two ends", "a\r\rb", {"a", "", "b"}},
      {"LF LF is two ends", "a\n\nb", {"a", "", "b"}},
      {"NUL ends a line alone", std::string("a\0\nb", 4), {"a", "", "b"}},
      {"last line without end", "x\ny", {"x", "y"}},
      {"trailing end gives no extra line", "x\n", {"x"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadLinesOf(c.bytes), c.expected) << c.name;
}

TEST(ReadLine, PairsAcrossTheChunkBoundary) {
  // A CR at the last byte of a 512-byte chunk and its LF in the next chunk end one line.
  const std::string first(511, 'a');
  EXPECT_EQ(ReadLinesOf(first + "\r\nb"), (Lines{first, "b"}));
  const std::string longLine(1300, 'z');
  EXPECT_EQ(ReadLinesOf(longLine + "\n" + longLine), (Lines{longLine, longLine}));
}

TEST(ReadLine, LeavesThePositionAfterTheEnd) {
  const std::string bytes = "ab\r\ncd";
  IxaFilePtr file = ixatest::ViewOf(bytes);
  std::string line;
  ASSERT_TRUE(file->ReadLine(line));
  // "ab\r\n" is 4 bytes, so both the CR and the LF are consumed.
  EXPECT_EQ(file->Tell(), 4);
}

TEST(ReadString, OnlyNulEndsAString) {
  // 15 bytes. In kNulSeparated mode CR and LF stay inside a string, so the count is 2.
  const std::string bytes("one\r\ntwo\0three\0", 15);
  IxaFilePtr file = ixatest::ViewOf(bytes);
  Lines strings;
  EXPECT_EQ(file->ReadAllLines(strings, IxaFile::kNulSeparated), 2);
  EXPECT_EQ(strings, (Lines{"one\r\ntwo", "three"}));
}

TEST(ReadAllLines, TrailingEmptyLineFlag) {
  struct Case { std::string bytes; int flags; Lines expected; };
  const Case cases[] = {
      {"x\n", 0, {"x"}},
      {"x\n", IxaFile::kTrailingEmptyLine, {"x", ""}},
      {"x\r", IxaFile::kTrailingEmptyLine, {"x", ""}},
      {"x", IxaFile::kTrailingEmptyLine, {"x"}},
      {"", IxaFile::kTrailingEmptyLine, {}},
  };
  for (const auto& c : cases) {
    IxaFilePtr file = ixatest::ViewOf(c.bytes);
    // The "kept" entry shows that ReadAllLines appends, and that it returns only the number of
    // lines added.
    Lines lines{"kept"};
    EXPECT_EQ(file->ReadAllLines(lines, c.flags), static_cast<int>(c.expected.size()));
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.expected) << "flags " << c.flags;
  }
}

}  // namespace
