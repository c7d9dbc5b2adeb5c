/*
 * Tests SafeEntryPath, which turns an archive entry name into a path relative to the extraction
 * destination or refuses it. The first table covers separators, dot segments, folder markers and
 * every rooted or escaping form; the second pins the byte-length limit kMaxEntryNameBytes at its
 * boundary.
 */
#include "stub/core/entrypath.h"

#include <gtest/gtest.h>

namespace stubframework::zip {
namespace {

struct NameCase {
  const char* name;
  const char* relative;  // nullptr: refused
  bool isDirectory;
};

// Backslashes become separators, "." and empty segments vanish, and a trailing separator marks a
// folder and is dropped; any ".." segment, rooted, UNC or drive name, and the empty name are
// refused, while names that merely contain dots are kept.
TEST(SafeEntryPath, KeepsNamesBelowTheDestination) {
  const NameCase cases[] = {
      {"Load.html", "Load.html", false},
      {"pages/finish/finish.js", "pages/finish/finish.js", false},
      {"pages\\finish\\finish.js", "pages/finish/finish.js", false},
      {"pages/", "pages", true},
      {"pages\\", "pages", true},
      {"./a//b", "a/b", false},
      {"...", "...", false},
      {"a..b/c", "a..b/c", false},
      {"../evil", nullptr, false},
      {"..\\evil", nullptr, false},
      {"a/../../evil", nullptr, false},
      {"a/..\\evil", nullptr, false},
      {"..", nullptr, false},
      {"/etc/evil", nullptr, false},
      {"\\evil", nullptr, false},
      {"\\\\server\\share\\evil", nullptr, false},
      {"C:\\evil", nullptr, false},
      {"c:evil", nullptr, false},
      {"", nullptr, false},
  };
  for (const auto& c : cases) {
    const auto path = SafeEntryPath(c.name);
    if (!c.relative) {
      EXPECT_FALSE(path) << c.name;
      continue;
    }
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(path->relative, std::filesystem::path(c.relative)) << c.name;
    EXPECT_EQ(path->isDirectory, c.isDirectory) << c.name;
  }
}

// A name over the limit is refused: cut, it would name another file, or lose the separator
// that makes it a folder and turn into an empty file.
TEST(SafeEntryPath, RefusesNamesOverTheLengthLimit) {
  struct LengthCase {
    std::string name;
    bool accepted;
    bool isDirectory;
  };
  // The limit counts bytes of the raw name, trailing separator included: limit-1 'd's plus "/" is
  // exactly the limit and accepted, limit 'd's plus "/" is one over and refused.
  const std::size_t limit = kMaxEntryNameBytes;
  const LengthCase cases[] = {
      {std::string(limit, 'a'), true, false},
      {std::string(limit - 1, 'd') + "/", true, true},
      {"dir/" + std::string(limit - 4, 'a'), true, false},
      {std::string(limit + 1, 'a'), false, false},
      {std::string(limit, 'd') + "/", false, false},
      {std::string(300, 'd') + "\\", false, false},
      {std::string(limit - 1, 'a') + "\xC3\xA9", false, false},  // "é" straddles the limit
      {std::string(limit - 2, 'a') + "\xC3\xA9", true, false},
  };
  // "é" is two bytes, so limit-1 'a's plus "é" is limit+1 and refused, while limit-2 'a's plus "é"
  // fits: the count is in bytes, not characters.
  for (const auto& c : cases) {
    const auto path = SafeEntryPath(c.name);
    ASSERT_EQ(path.has_value(), c.accepted) << c.name.size() << " bytes";
    if (!path) continue;
    // The relative path keeps every byte except a dropped trailing separator.
    EXPECT_EQ(path->relative.string().size(), c.name.size() - (c.isDirectory ? 1 : 0));
    EXPECT_EQ(path->isDirectory, c.isDirectory) << c.name.size() << " bytes";
  }
}

}  // namespace
}  // namespace stubframework::zip
