// The main run's steps after the window: the log copy and the removal of unpacked folders.
#include "stub/app/mainrun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sandbox.h"
#include "stubrun.h"

namespace stubframework::app {
namespace {

namespace fs = std::filesystem;

class MainRunSteps : public ::testing::Test {
 protected:
  // Analytics is off, so the StubApp a test builds reports nothing to the maker's services.
  void SetUp() override { stubtest::SetAnalyticsService("off"); }
  std::string Temp() const { return sandbox_.path("tmp"); }
  // A folder with a file in it.
  std::string Folder(const std::string& path) {
    fs::create_directories(path);
    std::ofstream(path + "/file") << "content";
    return path;
  }

  plat::testing::Sandbox sandbox_;
  core::CommandLine commandLine_{"webstub run=1"};
};

// Each case sets one package property. Only the two folders below the temporary folder may go,
// with or without a trailing slash; the temporary folder itself, a folder elsewhere, a path that
// climbs out through '..' and a property of another kind all stay.
TEST_F(MainRunSteps, OnlyUnpackFoldersInsideTheTemporaryFolderAreRemoved) {
  const struct {
    const char* name;
    std::string value;
    bool removed;
  } cases[] = {
      {"/pkg/a.zip__ZIP_Unzip_Folder__", Folder(Temp() + "/1a2b"), true},
      {"/pkg/b.zip__ZIP_Unzip_Folder__", Folder(Temp() + "/1a2c/"), true},
      {"/pkg/c.zip__ZIP_Unzip_Folder__", Folder(sandbox_.path("home/Documents")), false},
      {"/pkg/d.zip__ZIP_Unzip_Folder__", Temp(), false},
      {"/pkg/e.zip__ZIP_Unzip_Folder__", Temp() + "/1a2d/../../home/Pictures", false},
      {"/pkg/f.zip__ZIP_EXE_Path__", Folder(Temp() + "/1a2e"), false},
  };
  // This is the folder that case e climbs to, so its survival is checked on a real folder with a
  // file in it.
  Folder(sandbox_.path("home/Pictures"));
  {
    // The block ends the app before the checks look at the folders.
    StubApp app(commandLine_, std::nullopt);
    for (const auto& c : cases) app.product().properties().Set(c.name, c.value);
    RemoveUnpackFolders(app);
  }
  for (const auto& c : cases) {
    // lexically_normal resolves '1a2d/..' by text; 1a2d was never made, and the system would not
    // resolve a path through it.
    EXPECT_EQ(fs::exists(fs::path(c.value).lexically_normal()), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(sandbox_.path("home/Pictures/file")));
}

TEST_F(MainRunSteps, TheLogCopyReplacesAnEarlierOneWhole) {
  const std::string log = Folder(sandbox_.path("logs")) + "/installer_log_20261215101010.txt";
  fs::create_directories(LogCopyFolder("Figmora"));
  // LogCopyFolder ends in '/', as the expected value below shows, so the file name is appended
  // directly.
  std::ofstream(LogCopyFolder("Figmora") + "installer_log_20261215101010.txt") << "earlier run";
  std::ofstream(log) << "this run";
  EXPECT_EQ(LogCopyFolder("Figmora"), Temp() + "/Figmora_log/");
  EXPECT_TRUE(KeepLogCopy(log, "Figmora"));
  EXPECT_EQ(stubtest::LogCopies(Temp()),
            std::vector<std::string>{Temp() + "/Figmora_log/installer_log_20261215101010.txt"});
  EXPECT_EQ(stubtest::AllLogCopies(Temp()), "this run");
  // An empty or missing source is refused and adds no second file beside the copy.
  EXPECT_FALSE(KeepLogCopy("", "Figmora"));
  EXPECT_FALSE(KeepLogCopy(sandbox_.path("missing.txt"), "Figmora"));
  EXPECT_EQ(stubtest::LogCopies(Temp()).size(), 1u) << "nothing half-written is left";
}

}  // namespace
}  // namespace stubframework::app
