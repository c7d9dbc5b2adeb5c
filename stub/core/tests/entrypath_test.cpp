#include "stub/core/entrypath.h"

#include <gtest/gtest.h>

namespace stubframework::zip {
namespace {

struct NameCase {
  const char* name;
  const char* relative;  // nullptr: refused
  bool isDirectory;
};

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

TEST(SafeEntryPath, CutsLongNamesWithoutSplittingCharacters) {
  const std::string ascii(300, 'a');
  EXPECT_EQ(SafeEntryPath(ascii)->relative.string().size(), kMaxEntryNameBytes);

  std::string wide = std::string(258, 'a') + "\xC3\xA9";  // "é" would straddle the limit
  EXPECT_EQ(SafeEntryPath(wide)->relative.string(), std::string(258, 'a'));
}

}  // namespace
}  // namespace stubframework::zip
