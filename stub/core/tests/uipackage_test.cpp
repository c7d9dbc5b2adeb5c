/*
 * Tests UiPackage. It extracts a zip archive appended to the executable into a temporary folder,
 * logs each step, and removes the folder when destroyed. With no archive, or an empty executable
 * path, it reports not extracted and logs an error.
 */
#include "stub/core/uipackage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sandbox.h"
#include "zipwriter.h"

namespace stubframework::core {
namespace {

namespace fs = std::filesystem;

class UiPackageTest : public ::testing::Test {
 protected:
  std::string LogText() const { return stubtest::ReadFile(log_.path()); }

  plat::testing::Sandbox sandbox_;
  debug::DebugLog log_;
  std::string executable_ = sandbox_.path("webstub");
};

TEST_F(UiPackageTest, ExtractsTheAppendedArchiveAndDeletesItAtTheEnd) {
  // The 3000 filler bytes put the archive after unrelated content, so extraction must find it past
  // them.
  stubtest::WriteFile(executable_, std::string(3000, '\x7f') +
                                       stubtest::BuildZip({{"Load.html", "<p>", false, {}, {}}}));
  std::string folder;
  {
    UiPackage package(log_, executable_);
    ASSERT_TRUE(package.extracted());
    folder = package.folder();
    // The folder path ends in a slash, so file names append directly.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(stubtest::ReadFile(folder + "Load.html"), "<p>");
    EXPECT_NE(LogText().find("DEBUG] Load Resource from pe.\n"), std::string::npos);
    EXPECT_NE(LogText().find("DEBUG] Load Resource from pe finished.\n"), std::string::npos);
    EXPECT_NE(LogText().find("DEBUG] load resource success, temporary folder path : " + folder + "\n"),
              std::string::npos);
  }
  // The package left scope above, and its destructor removed the folder.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(UiPackageTest, AnExecutableWithoutArchiveIsNotExtracted) {
  stubtest::WriteFile(executable_, std::string(3000, '\x7f'));
  UiPackage package(log_, executable_);
  EXPECT_FALSE(package.extracted());
  EXPECT_NE(LogText().find("DEBUG] Load Resource from pe.\n"), std::string::npos);
  EXPECT_NE(LogText().find("ERROR] Load Resource from pe failed.\n"), std::string::npos);
}

TEST_F(UiPackageTest, AnUnknownExecutablePathIsNotExtracted) {
  // An empty path is logged as a failure to get the application's own path.
  UiPackage package(log_, "");
  EXPECT_FALSE(package.extracted());
  EXPECT_NE(LogText().find("ERROR] get current app full path failed!\n"), std::string::npos);
}

}  // namespace
}  // namespace stubframework::core
