// The disk file system's own operations: listing, folder tests and creation, rename, times.
#include "shared/ixa/win32diskfilesys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sandbox.h"
#include "test_util.h"

namespace {

using ixatest::W;
using Names = std::vector<std::wstring>;

class DiskFileSysTest : public ::testing::Test {
 protected:
  // The empty folder name creates the tree root itself. Each file is opened for writing and closed
  // at the end of its iteration, which leaves it empty.
  void SetUp() override {
    root_ = sandbox_.path("tree") + "/";
    for (const char* folder : {"", "sub", "sub/deep", "zeta"}) ASSERT_TRUE(disk_.MakeDir(W(root_ + folder)));
    for (const char* file : {"a.txt", "b.dat", "noext", "sub/c.txt", "sub/deep/d.txt", "zeta/e.txt"}) {
      IxaFilePtr created(disk_.OpenWrite(W(root_ + file)));
      ASSERT_TRUE(created);
    }
  }
  // root_ ends in "/", so a relative name is simply appended.
  std::wstring Root(const std::string& rel = {}) { return W(root_ + rel); }

  plat::testing::Sandbox sandbox_;
  Win32DiskFileSys disk_;
  std::string root_;
};

// found starts with a sentinel entry, which shows that Find appends without clearing and that its
// return value counts only the new names.
TEST_F(DiskFileSysTest, FindFlags) {
  struct Case { std::string pattern; int flags; std::vector<std::string> expected; };
  const Case cases[] = {
      {"*.*", 0, {"a.txt", "b.dat", "noext"}},
      {"*.txt", 0, {"a.txt"}},
      {"*.*", FileSys::kFindFullPaths, {"{R}a.txt", "{R}b.dat", "{R}noext"}},
      {"*.*", FileSys::kFindFolders, {"sub", "zeta"}},
      {"*.txt", FileSys::kFindRecursive, {"a.txt", "sub/c.txt", "sub/deep/d.txt", "zeta/e.txt"}},
      {"*.txt", FileSys::kFindRecursive | FileSys::kFindFullPaths,
       {"{R}a.txt", "{R}sub/c.txt", "{R}sub/deep/d.txt", "{R}zeta/e.txt"}},
      {"*.*", FileSys::kFindRecursive | FileSys::kFindFolders, {"sub", "zeta", "sub/deep"}},
      {"missing/*.*", 0, {}},
  };
  for (const auto& c : cases) {
    Names found{L"already there"};
    const int count = disk_.Find(found, Root(c.pattern), c.flags);
    Names expected{L"already there"};
    for (std::string name : c.expected) {
      // Starts-with test: "{R}" stands for root_, so "{R}a.txt" becomes root_ + "a.txt".
      if (name.rfind("{R}", 0) == 0) name = root_ + name.substr(3);
      expected.push_back(W(name));
    }
    EXPECT_EQ(found, expected) << c.pattern << " flags " << c.flags;
    EXPECT_EQ(count, static_cast<int>(c.expected.size()));
  }
}

// Exists is true only for files. DirExists accepts a trailing slash and the volume root "/".
TEST_F(DiskFileSysTest, ExistsAndDirExists) {
  EXPECT_TRUE(disk_.Exists(Root("a.txt")));
  EXPECT_FALSE(disk_.Exists(Root("sub")));  // a folder is no file
  EXPECT_FALSE(disk_.Exists(Root("nothing")));
  EXPECT_TRUE(disk_.DirExists(Root("sub")));
  EXPECT_TRUE(disk_.DirExists(Root("sub/")));
  EXPECT_FALSE(disk_.DirExists(Root("a.txt")));
  EXPECT_FALSE(disk_.DirExists(Root("nothing")));
  EXPECT_TRUE(disk_.DirExists(L"/"));  // the volume root
}

// Each missing level of "x/y/z" is created. Asking again for an existing folder still succeeds.
TEST_F(DiskFileSysTest, MakeDirCreatesEachMissingFolderFromTheLeft) {
  EXPECT_TRUE(disk_.MakeDir(Root("x/y/z")));
  EXPECT_TRUE(disk_.DirExists(Root("x/y/z")));
  EXPECT_TRUE(disk_.MakeDir(Root("x/y/z/")));  // exists already
  // A file where a folder should be: the creation fails and nothing below it is tried.
  EXPECT_FALSE(disk_.MakeDir(Root("a.txt/inner/more")));
  EXPECT_FALSE(disk_.DirExists(Root("a.txt/inner")));
}

// Rename fails rather than replacing an existing target, and leaves the source in place. Deleting
// an already removed file fails.
TEST_F(DiskFileSysTest, RenameNeverReplacesAndDeleteRemoves) {
  EXPECT_FALSE(disk_.Rename(Root("a.txt"), Root("b.dat")));
  EXPECT_TRUE(disk_.Exists(Root("a.txt")));
  EXPECT_TRUE(disk_.Rename(Root("a.txt"), Root("renamed.txt")));
  EXPECT_FALSE(disk_.Exists(Root("a.txt")));
  EXPECT_TRUE(disk_.Exists(Root("renamed.txt")));
  EXPECT_TRUE(disk_.Delete(Root("renamed.txt")));
  EXPECT_FALSE(disk_.Delete(Root("renamed.txt")));
}

TEST_F(DiskFileSysTest, TimesRoundTripInLocalTime) {
  DateTimeParts moment;
  moment.year = 2021;
  moment.month = 6;
  moment.day = 15;
  moment.hour = 13;
  moment.minute = 45;
  moment.second = 30;
  // The first and third flags set the times that GetTimes returns through its first and third
  // pointers. Those two are read back in local time.
  ASSERT_TRUE(disk_.SetTimes(Root("a.txt"), moment, true, false, true));
  DateTimeParts write, access;
  ASSERT_TRUE(disk_.GetTimes(Root("a.txt"), &write, nullptr, &access));
  for (const DateTimeParts& got : {write, access}) {
    EXPECT_EQ(got.year, 2021);
    EXPECT_EQ(got.month, 6);
    EXPECT_EQ(got.day, 15);
    EXPECT_EQ(got.hour, 13);
    EXPECT_EQ(got.minute, 45);
    EXPECT_EQ(got.second, 30);
  }
  EXPECT_FALSE(disk_.GetTimes(Root("nothing"), &write, nullptr, nullptr));
  // Both getting and setting times fail on a missing file.
  EXPECT_FALSE(disk_.SetTimes(Root("nothing"), moment, true, false, false));
}

}  // namespace
