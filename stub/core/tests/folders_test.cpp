/*
 * Tests the temporary-folder helpers inside a Sandbox that supplies the temporary folder: that
 * CreateFreshTempFolder makes a new hex-named folder each call, and that DeleteFolderTree removes
 * trees without following links and refuses anything that is not a real folder.
 */
#include "stub/core/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "sandbox.h"
#include "zipwriter.h"

namespace stubframework::utils {
namespace {

namespace fs = std::filesystem;

class Folders : public ::testing::Test {
 protected:
  plat::testing::Sandbox sandbox_;
};

TEST_F(Folders, FreshFoldersAreNewHexNamedSubfoldersOfTheTemporaryFolder) {
  const std::string first = CreateFreshTempFolder();
  const std::string second = CreateFreshTempFolder();
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  // The path ends in '/', so parent_path gives the folder itself, whose parent must be tmp.
  EXPECT_EQ(first.back(), '/');
  const fs::path path = fs::path(first).parent_path();
  EXPECT_EQ(path.parent_path(), fs::path(sandbox_.path("tmp")));
  // Names are lower-case hex only.
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("[0-9a-f]+")));
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(Folders, DeletesContentWithoutFollowingLinks) {
  const fs::path outside = sandbox_.path("outside");
  fs::create_directories(outside);
  stubtest::WriteFile((outside / "keep.txt").string(), "keep");

  const std::string folder = CreateFreshTempFolder();
  fs::create_directories(fs::path(folder) / "a/b");
  stubtest::WriteFile(folder + "a/b/file.txt", "x");
  stubtest::WriteFile(folder + "top.txt", "y");
  // A folder link and a file link inside the tree, both pointing outside it.
  fs::create_directory_symlink(outside, fs::path(folder) / "a/link");
  fs::create_symlink(outside / "keep.txt", fs::path(folder) / "filelink");

  EXPECT_TRUE(DeleteFolderTree(folder));
  EXPECT_FALSE(fs::exists(fs::path(folder)));
  // The links are removed as links; the file they point to is untouched.
  EXPECT_EQ(stubtest::ReadFile((outside / "keep.txt").string()), "keep");
}

TEST_F(Folders, RefusesWhatIsNotAFolder) {
  const fs::path outside = sandbox_.path("outside");
  fs::create_directories(outside);
  stubtest::WriteFile((outside / "keep.txt").string(), "keep");
  const fs::path link = sandbox_.path("link");
  fs::create_directory_symlink(outside, link);

  // A link to a folder is refused even when written with a trailing "/", and nothing outside is
  // removed.
  EXPECT_FALSE(DeleteFolderTree(link.string() + "/"));
  EXPECT_FALSE(DeleteFolderTree(sandbox_.path("missing")));
  // A missing path and an empty one are both refused.
  EXPECT_FALSE(DeleteFolderTree(""));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

}  // namespace
}  // namespace stubframework::utils
