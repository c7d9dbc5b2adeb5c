/*
 * Tests resume support: the resume mode taken from arguments, the ResumeManager record under the
 * base key, restoring saved extract folders, and the RunOnce entry that relaunches the stub. The
 * RunOnce value is paired with an autostart desktop entry, and one test runs that entry's command
 * through the shell to check its quoting. Fixture tests run in a sandbox, so registry writes and
 * files stay local.
 */
#include "stub/core/resume.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "plat/runonce.h"
#include "sandbox.h"
#include "stub/core/basekey.h"
#include "stub/core/registry.h"
#include "zipwriter.h"

namespace stubframework::utils {
namespace {

namespace fs = std::filesystem;

const std::string kBase = BaseKeyPath("Figmora", "20.1.0.10");
constexpr const char* kRunOnce =
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

TEST(ResumeMode, FromTheArgumentsAfterTheFirst) {
  const struct {
    std::vector<std::string> args;
    int mode;
  } cases[] = {
      {{"stub", "run=1", "RESUME=DOWNLOADING"}, kResumeDownloading},
      {{"stub", "resume=installing"}, kResumeInstalling},
      {{"stub", "RESUME=INSTALLING", "RESUME=DOWNLOADING"}, kResumeInstalling},
      {{"RESUME=DOWNLOADING"}, kNotResuming},
      {{"stub", "RESUME=DOWNLOADING2", "RESUME="}, kNotResuming},
  };
  // Only arguments after the first count, and case is ignored. When two RESUME= arguments appear
  // the first wins. Values that are not exactly a known mode, such as DOWNLOADING2 or empty, give
  // kNotResuming.
  for (const auto& c : cases) EXPECT_EQ(ResumeModeFromArgs(c.args), c.mode);
}

TEST(BaseKey, IsBuiltFromProductAndMajorVersion) {
  EXPECT_EQ(kBase, "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20");
  // The RunOnce value name joins the product and the major version with an underscore.
  EXPECT_EQ(RunOnceValueName("Figmora", "20.1.0.10"), "Figmora_20");
}

class Resume : public ::testing::Test {
 protected:
  plat::testing::Sandbox sandbox_;
  const std::string record_ = kBase + "\\ResumeManager";
};

TEST_F(Resume, ReadsTheRecordInResumeMode) {
  WriteRegValue(record_, "folder", "/tmp/pkg", false);
  WriteRegValue(record_, "guid", "1111", false);
  WriteRegValue(record_, "launchOnExit", "\\Software\\1111", false);
  WriteRegValue(record_, "tempfolder0", "/tmp/a", false);
  WriteRegValue(record_, "tempfolder1", "/tmp/b", false);
  // tempfolder2 is missing, so the list stops at the gap and tempfolder3 is not included.
  WriteRegValue(record_, "tempfolder3", "/tmp/after-a-gap", false);

  // true selects resume mode, so the stored record is read and kept.
  ResumeManager manager(true, kBase);
  EXPECT_TRUE(manager.found());
  EXPECT_EQ(manager.folder(), "/tmp/pkg");
  EXPECT_EQ(manager.guid(), "1111");
  EXPECT_EQ(manager.launchOnExit(), "\\Software\\1111");
  EXPECT_EQ(manager.tempFolders(), (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
}

TEST_F(Resume, ARecordWithoutGuidIsNotFound) {
  WriteRegValue(record_, "folder", "/tmp/pkg", false);
  // Without a guid the record does not count as found, even though other values exist.
  EXPECT_FALSE(ResumeManager(true, kBase).found());
}

TEST_F(Resume, OutsideResumeModeTheRecordIsDeletedAndRewritten) {
  WriteRegValue(record_, "folder", "/tmp/pkg", false);
  WriteRegValue(record_, "guid", "old", false);
  // Outside resume mode the constructor deletes the old record, so found is false and the Store
  // calls that follow begin a new one.
  ResumeManager manager(false, kBase);
  EXPECT_FALSE(manager.found());
  EXPECT_EQ(ReadRegValue(record_, "guid"), std::nullopt);

  EXPECT_TRUE(manager.StoreGuid("new"));
  EXPECT_TRUE(manager.StoreLaunchOnExit("\\Software\\new"));
  EXPECT_EQ(ReadRegValue(record_, "guid"), "new");
  EXPECT_EQ(ReadRegValue(record_, "launchOnExit"), "\\Software\\new");
}

TEST_F(Resume, ResetRestoresSavedFoldersOnlyInResumeModeAndAlwaysDeletesThem) {
  const std::string saved = kBase + "\\ResumeRecord\\ExtractFolders";
  // Both modes start from the same saved values. Only resume mode passes them to the callback and
  // logs them, but both modes delete them.
  for (int mode : {kNotResuming, kResumeDownloading}) {
    WriteRegValue(saved, "pkg__ZIP_Unzip_Folder__", "/tmp/unzipped", false);
    // The percent signs check that names and values are logged as plain text and not used as a
    // format.
    WriteRegValue(saved, "odd %s name", "100% %d", false);
    debug::DebugLog log;
    std::map<std::string, std::string> properties;
    ResetResumeProperties(mode, kBase, log, [&](const std::string& name, const std::string& value) {
      properties[name] = value;
    });

    EXPECT_EQ(ReadRegValue(saved, "pkg__ZIP_Unzip_Folder__"), std::nullopt) << mode;
    const std::string text = stubtest::ReadFile(log.path());
    // Outside resume mode nothing is logged, so the log reads as empty.
    if (mode == kNotResuming) {
      EXPECT_TRUE(properties.empty());
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_EQ(properties, (std::map<std::string, std::string>{
                              {"pkg__ZIP_Unzip_Folder__", "/tmp/unzipped"},
                              {"odd %s name", "100% %d"}}));
    EXPECT_NE(text.find("DEBUG] Reset properties for Resume Mode\n"), std::string::npos);
    EXPECT_NE(text.find("DEBUG] pkg__ZIP_Unzip_Folder__:/tmp/unzipped\n"), std::string::npos);
    EXPECT_NE(text.find("DEBUG] odd %s name:100% %d\n"), std::string::npos);
  }
}

TEST_F(Resume, RunOnceEntryIsWrittenAndCleared) {
  const std::string launcher = sandbox_.path("home/Downloads/webstub");
  ASSERT_TRUE(SetResume("Figmora", "20.1.0.10", launcher, "DOWNLOADING"));
  // The stored command quotes the launcher path and appends RESUME= with the given state.
  EXPECT_EQ(ReadRegValue(kRunOnce, "Figmora_20"), "\"" + launcher + "\" RESUME=DOWNLOADING");
  const std::string entry = plat::AutostartEntryPath("Figmora_20");
  EXPECT_EQ(entry, sandbox_.path("home/.config/autostart/Figmora_20.desktop"));
  EXPECT_TRUE(fs::exists(entry));

  // Clearing removes both the registry value and the autostart file.
  EXPECT_TRUE(ClearResume("Figmora", "20.1.0.10"));
  EXPECT_EQ(ReadRegValue(kRunOnce, "Figmora_20"), std::nullopt);
  EXPECT_FALSE(fs::exists(entry));
}

// The desktop runs the Exec line of the autostart entry; this does the same with the shell,
// whose double-quote rules are the ones the entry's quoting follows.
TEST_F(Resume, AutostartEntryRunsTheLauncherOnceWithAwkwardPaths) {
  // The folder name holds a single quote, double quotes, a $ variable, backquotes and a percent
  // sign, each of which the shell or the key file would alter if left unescaped.
  const fs::path folder = sandbox_.path("home/it's a \"$HOME\" `folder` 100%");
  fs::create_directories(folder);
  const fs::path launcher = folder / "web stub";
  const std::string argsFile = sandbox_.path("args.txt");
  // The launcher script writes its own path and each argument on separate lines, so the test sees
  // exactly what the shell passed.
  stubtest::WriteFile(launcher.string(),
                      "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                          argsFile + "\"\n");
  fs::permissions(launcher, fs::perms::owner_all);

  ASSERT_TRUE(SetResume("Figmora", "20.1.0.10", launcher.string(), "INSTALLING"));
  const std::string desktop = stubtest::ReadFile(plat::AutostartEntryPath("Figmora_20"));
  // Adding 6 skips the newline and "Exec=" to land on the command text.
  const std::size_t start = desktop.find("\nExec=") + 6;
  std::string exec = desktop.substr(start, desktop.find('\n', start) - start);
  std::string unescaped;  // the key file's own escapes come first
  // Each doubled backslash and each doubled percent becomes one character. This undoes the key
  // file's escaping and leaves the shell-quoted command.
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') ++i;
    if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
    unescaped += exec[i];
  }
  ASSERT_EQ(std::system(unescaped.c_str()), 0);

  // The launcher saw its exact path and a single argument. The entry is gone after the command
  // ran, so one run removes it.
  EXPECT_EQ(stubtest::ReadFile(argsFile), launcher.string() + "\nRESUME=INSTALLING\n");
  EXPECT_FALSE(fs::exists(plat::AutostartEntryPath("Figmora_20")));
}

TEST_F(Resume, RestartIsRecordedUnderTest) {
  const std::string record = sandbox_.path("restart.txt");
  // With STUB_RECORD_RESTART set, RestartSystem records "reboot" in the named file, which is read
  // below. The variable is unset before the check so later tests do not inherit it.
  setenv("STUB_RECORD_RESTART", record.c_str(), 1);
  EXPECT_TRUE(RestartSystem());
  unsetenv("STUB_RECORD_RESTART");
  EXPECT_EQ(stubtest::ReadFile(record), "reboot\n");
}

}  // namespace
}  // namespace stubframework::utils
