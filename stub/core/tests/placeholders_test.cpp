/*
 * Tests the text helpers for installer parameters: replacing a placeholder, finding the
 * LAUNCHONEXIT value, putting an installation id into that value, making fresh ids, and building
 * installer log paths inside a sandbox. A replacement changes only the first match and can quote
 * the value.
 */
#include "stub/core/placeholders.h"

#include <gtest/gtest.h>

#include <regex>

#include "sandbox.h"

namespace stubframework::utils {
namespace {

TEST(Placeholders, OnlyTheFirstOccurrenceIsReplaced) {
  std::string params = "/log $LOGFILE$ /again $LOGFILE$";
  // Passing true wraps the value in double quotes, which keeps a path with a space as one
  // argument. The second $LOGFILE$ is left as it was.
  EXPECT_TRUE(ReplaceFirst(params, kLogFilePlaceholder, "/tmp/a b/log_1.txt", true));
  EXPECT_EQ(params, "/log \"/tmp/a b/log_1.txt\" /again $LOGFILE$");

  std::string guid = "X=$GUID$";
  EXPECT_TRUE(ReplaceFirst(guid, kGuidPlaceholder, "abc", false));
  EXPECT_EQ(guid, "X=abc");
}

TEST(Placeholders, ShortOrAbsentPlaceholdersChangeNothing) {
  std::string params = "$$ $STUBPATH";
  // The two-character "$$" is refused, and a name with no closing $ is not found. Both calls
  // return false and leave the text unchanged.
  EXPECT_FALSE(ReplaceFirst(params, "$$", "x", false));
  EXPECT_FALSE(ReplaceFirst(params, kStubPathPlaceholder, "x", true));
  EXPECT_EQ(params, "$$ $STUBPATH");
}

struct LaunchOnExitCase {
  const char* params;
  const char* value;  // nullptr: none
};

TEST(Placeholders, FindsTheLaunchOnExitValue) {
  const LaunchOnExitCase cases[] = {
      {"/q LAUNCHONEXIT=\\Software\\Tessaly\\$GUID$ /norestart", "\\Software\\Tessaly\\$GUID$"},
      {"LAUNCHONEXIT=\\Software\\x", "\\Software\\x"},
      {"LAUNCHONEXIT=\"\\Software\\A B\\$GUID$\" /q", "\"\\Software\\A B\\$GUID$\""},
      {"/q LAUNCHONEXIT=", ""},
      {"/q /norestart", nullptr},
  };
  for (const auto& c : cases) {
    const std::string params = c.params;
    // The result is an optional range in which end is one past the last character. An unquoted
    // value stops at the next space, a quoted value keeps its quotes inside the range, and an
    // empty value after the = gives an empty range rather than none.
    const auto range = FindLaunchOnExitValue(params);
    if (!c.value) {
      EXPECT_FALSE(range) << c.params;
      continue;
    }
    ASSERT_TRUE(range) << c.params;
    EXPECT_EQ(params.substr(range->begin, range->end - range->begin), c.value) << c.params;
  }
}

TEST(Placeholders, TheIdentifierGoesIntoTheLaunchOnExitValueOnly) {
  std::string params = "/id $GUID$ LAUNCHONEXIT=\\Software\\T\\$GUID$ /q";
  // Only the $GUID$ inside the LAUNCHONEXIT value is replaced, and the updated value is returned.
  // The earlier "/id $GUID$" stays.
  EXPECT_EQ(ApplyInstallationId(params, "1234"), "\\Software\\T\\1234");
  EXPECT_EQ(params, "/id $GUID$ LAUNCHONEXIT=\\Software\\T\\1234 /q");

  std::string none = "/q $GUID$";
  // With no LAUNCHONEXIT in the text, nothing is returned and $GUID$ elsewhere is left alone.
  EXPECT_FALSE(ApplyInstallationId(none, "1234"));
  EXPECT_EQ(none, "/q $GUID$");
}

TEST(Placeholders, InstallationIdsAreFreshLowerCaseIdentifiers) {
  const std::string id = NewInstallationId();
  // The pattern requires a random-form UUID in lower case. The version digit must be 4 and the
  // variant digit 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_NE(id, NewInstallationId());
}

TEST(Placeholders, InstallerLogGoesIntoTheProductLogFolder) {
  plat::testing::Sandbox sandbox;
  EXPECT_EQ(ProductLogFolder("Figmora"), sandbox.path("tmp/Figmora_log/"));
  // Year, month, day, hour, minute and second run together with zero padding to form the name. The
  // final field of the time is left out.
  EXPECT_EQ(InstallerLogFilePath("Figmora", {2018, 6, 5, 16, 58, 13, 42}),
            sandbox.path("tmp/Figmora_log/log_20180605165813.txt"));
}

}  // namespace
}  // namespace stubframework::utils
