/*
 * Tests the configuration front end against the sandboxed registry that RegistryTest provides.
 * They cover where language settings, application entries and update stamps land, how user-wide
 * values shadow machine-wide ones, how the global store writes and deletes, and that a damaged
 * user hive causes no crash. Tests that need an administrator or an ordinary user skip unless run
 * as root. RunAsOrdinaryUser forks a child that drops to an unprivileged uid, runs the body there
 * and passes its verdict back through the exit code; the parent then checks the registry the child
 * left behind.
 */
#include "shared/config/config.h"
#include "shared/config/migrate.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <wx/log.h>

#include "regfixture.h"

namespace sc::testing {
namespace {

constexpr char kCommonKey[] = "SOFTWARE\\Quillmark\\Common";
constexpr char kAppKey[] = "Software\\Quillmark\\Ampliora Zovadiz 7";
// Used as both the uid and the gid the child switches to, and as the owner of the child's writable
// directories.
constexpr uid_t kNobody = 65534;

// Counts every message that reaches the toolkit's log.
class CountingLog : public wxLog {
 public:
  int count = 0;

 protected:
  // Counts every record, whatever its level.
  void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++count; }
};

class ConfigStoreTest : public RegistryTest {
 protected:
  // Runs `body` in a child process as an ordinary user who owns the sandbox's home but not its
  // machine root, so that HKEY_LOCAL_MACHINE is read-only for it. Returns the child's exit code.
  int RunAsOrdinaryUser(const std::function<int()>& body) {
    namespace fs = std::filesystem;
    // Others may list and traverse the sandbox root, so the unprivileged child can reach its
    // directories beneath it.
    fs::permissions(sandbox_.root(), fs::perms::owner_all | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    for (const char* dir : {"home", "tmp", "run"}) {
      const fs::path top = sandbox_.path(dir);
      // Only home, tmp and run change owner, so the machine hive stays root-owned and read-only
      // for the child; lchown changes links themselves rather than their targets.
      EXPECT_EQ(chown(top.c_str(), kNobody, kNobody), 0);
      for (const auto& entry : fs::recursive_directory_iterator(top))
        EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    const pid_t pid = fork();
    if (pid == 0) {
      // setgid must come before setuid, because after setuid the process may no longer change its
      // group; exit code 100 marks a failed privilege drop.
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
      // _exit skips the atexit handlers and static destructors that the child inherits from the
      // test process.
      _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 200 stands for a child killed by a signal, apart from the body's own codes and from 100.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
  }

  static bool IsRoot() { return geteuid() == 0; }
};

TEST_F(ConfigStoreTest, MachineWideLanguageAsAdministratorLandsInTheMachineKey) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to stand for an administrator";
  ASSERT_TRUE(scCanWriteMachineKey(true));
  scSetLanguageSetting("zh_TW", true);
  // Machine-wide reads in these tests name View::Bits64 explicitly.
  EXPECT_EQ(GetString(Root::LocalMachine, kCommonKey, "Language", View::Bits64), "zh_TW");
  EXPECT_FALSE(GetString(Root::CurrentUser, kCommonKey, "Language"));
}

TEST_F(ConfigStoreTest, MachineWideLanguageWithoutRightsLandsInTheUserKeySilently) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to switch to an ordinary user";
  const int code = RunAsOrdinaryUser([] {
    CountingLog* log = new CountingLog;
    // SetActiveTarget returns the previous target, which is deleted so that only the counter
    // receives messages in the child.
    delete wxLog::SetActiveTarget(log);
    if (scCanWriteMachineKey(true)) return 1;
    scSetLanguageSetting("zh_TW", true);
    // Exit codes 1 and 2 tell the parent which expectation failed.
    return log->count == 0 ? 0 : 2;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(GetString(Root::CurrentUser, kCommonKey, "Language"), "zh_TW");
  EXPECT_FALSE(GetString(Root::LocalMachine, kCommonKey, "Language", View::Bits64));
}

TEST_F(ConfigStoreTest, CanWriteMachineKeyLogsOnlyWhenNotQuiet) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to switch to an ordinary user";
  const int code = RunAsOrdinaryUser([] {
    CountingLog* log = new CountingLog;
    delete wxLog::SetActiveTarget(log);
    if (scCanWriteMachineKey(true) || log->count != 0) return 1;
    // The same probe, when not quiet, logs exactly one message.
    if (scCanWriteMachineKey(false) || log->count != 1) return 2;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(ConfigStoreTest, UserWideLanguageWinsOverMachineWide) {
  PutString(Root::LocalMachine, kCommonKey, "Language", "zh_CN");
  PutString(Root::CurrentUser, kCommonKey, "Language", "zh_TW");
  wxString value;
  // Both hives hold the entry; the user-wide one must be the one returned.
  EXPECT_TRUE(scConfigRead(scScopeCommon, "/Language", value));
  EXPECT_EQ(value, "zh_TW");
  EXPECT_EQ(scGetLanguageSetting("EN_US"), "zh_TW");
}

TEST_F(ConfigStoreTest, LanguageSettingFallsBackToTheApplicationKeyThenTheDefault) {
  // With nothing stored, the default passed in comes back, even an empty one.
  EXPECT_EQ(scGetLanguageSetting("EN_US"), "EN_US");
  EXPECT_EQ(scGetLanguageSetting(""), "");
  // The application key in the machine hive is used when no Common setting exists; a user-wide
  // Common value later overrides it.
  PutString(Root::LocalMachine, kAppKey, "Language", "de_DE");
  EXPECT_EQ(scGetLanguageSetting("EN_US"), "de_DE");
  PutString(Root::CurrentUser, kCommonKey, "Language", "zh_CN");
  EXPECT_EQ(scGetLanguageSetting("EN_US"), "zh_CN");
}

TEST_F(ConfigStoreTest, ReadWithDefaultReportsMissingEntries) {
  wxString value;
  // A missing entry returns false and leaves the given default in value.
  EXPECT_FALSE(scConfigRead(scScopeApplication, "InstallationDir", value, "none"));
  EXPECT_EQ(value, "none");
  scConfigWrite(scScopeApplication, "InstallationDir", "/opt/az7", false);
  EXPECT_TRUE(scConfigRead(scScopeApplication, "InstallationDir", value, "none"));
  EXPECT_EQ(value, "/opt/az7");
  // Application-scope writes land in the user hive under the application key.
  EXPECT_EQ(GetString(Root::CurrentUser, kAppKey, "InstallationDir"), "/opt/az7");
}

TEST_F(ConfigStoreTest, ScopesNameTheirKeys) {
  EXPECT_EQ(scScopeKeyName(scScopeCommon), "Common");
  EXPECT_EQ(scScopeKeyName(scScopeApplication), "Ampliora Zovadiz 7");
  EXPECT_EQ(scScopeKeyName(scScopeProduct), "Ampliora Zovadiz 7");
  // Product scope follows the productName fact once it is set, while application scope keeps the
  // application name.
  app_.facts.productName = "Lumivex";
  EXPECT_EQ(scScopeKeyName(scScopeProduct), "Lumivex");
}

TEST_F(ConfigStoreTest, UpdateQuestionStampIsDecimalSeconds) {
  // The stamp is decimal seconds stored as a string; the 60-second window allows for a slow run.
  const long before = static_cast<long>(time(nullptr));
  scStampUpdateQuestion();
  const auto stamp = GetString(Root::CurrentUser, kAppKey, "LastAskedCheckForUpdate");
  ASSERT_TRUE(stamp);
  const long written = std::stol(*stamp);
  EXPECT_GE(written, before);
  EXPECT_LE(written, before + 60);
}

TEST_F(ConfigStoreTest, GlobalConfigWritesIntoFoldersBelowItsOwnKey) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to stand for an administrator";
  // The true argument selects the machine-wide store, and group paths become subkeys below its
  // key.
  const auto config = scOpenAppConfig("Other Product", true);
  wxLogNull quiet;
  ASSERT_TRUE(config->Write("/Group/Value", "x"));
  EXPECT_EQ(GetString(Root::LocalMachine, "SOFTWARE\\Quillmark\\Other Product\\Group", "Value",
                      View::Bits64),
            "x");
}

TEST_F(ConfigStoreTest, GlobalConfigDeletesMachineWideFirstThenUserWide) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to stand for an administrator";
  constexpr char kKey[] = "SOFTWARE\\Quillmark\\Other Product";
  const std::string group = std::string(kKey) + "\\Group";
  const auto config = scOpenAppConfig("Other Product", true);
  wxLogNull quiet;
  ASSERT_TRUE(config->Write("/Group/Value", "machine"));
  ASSERT_TRUE(config->Write("/Top", "machine"));
  PutString(Root::CurrentUser, group, "Value", "user");

  // Deleting the machine-wide value also removes its group key, now empty, while the user-wide
  // copy of the same name survives.
  EXPECT_TRUE(config->DeleteEntry("/Group/Value"));
  EXPECT_FALSE(KeyExists(Root::LocalMachine, group, View::Bits64));  // left empty: gone
  EXPECT_EQ(GetString(Root::CurrentUser, group, "Value"), "user");
  EXPECT_TRUE(config->DeleteEntry("/Top"));
  EXPECT_FALSE(GetString(Root::LocalMachine, kKey, "Top", View::Bits64));
  // An entry directly under the store's key leaves that key in place.
  EXPECT_TRUE(KeyExists(Root::LocalMachine, kKey, View::Bits64));  // the store's own key stays

  // Nothing of that name is left machine-wide: the user-wide copy goes next, then nothing.
  EXPECT_TRUE(config->DeleteEntry("/Group/Value"));
  EXPECT_FALSE(GetString(Root::CurrentUser, group, "Value"));
  EXPECT_FALSE(config->DeleteEntry("/Group/Value"));

  // Without rights on the machine key, the value that the write left user-wide is deleted.
  const int code = RunAsOrdinaryUser([] {
    const auto store = scOpenAppConfig("Other Product", true);
    wxLogNull silence;
    if (!store->Write("/Group/Value", "user")) return 1;
    if (!GetString(Root::CurrentUser, "SOFTWARE\\Quillmark\\Other Product\\Group", "Value")) return 2;
    return store->DeleteEntry("/Group/Value") ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(GetString(Root::CurrentUser, group, "Value"));
}

TEST_F(ConfigStoreTest, OpenAppConfigReadsUserThenMachine) {
  PutString(Root::LocalMachine, "Software\\Quillmark\\Lumivex", "InstallationDir", "/opt/lx");
  const auto config = scOpenAppConfig("Lumivex", false);
  // The read falls back to the machine-wide value; the later write goes user-wide and from then on
  // shadows it.
  EXPECT_EQ(config->Read("InstallationDir", wxString()), "/opt/lx");
  EXPECT_FALSE(config->IsExpandingEnvVars());
  ASSERT_TRUE(config->Write("InstallationDir", "/home/me/lx"));
  EXPECT_EQ(config->Read("InstallationDir", wxString()), "/home/me/lx");
}

TEST_F(ConfigStoreTest, InstalledForAllUsersNeedsTheMachineKeysFolderValue) {
  const wxString vendor = "Quillmark", app = "Ampliora Zovadiz 7";
  // The steps are: nothing stored; a user-wide value only; a machine key without InstallationDir;
  // a machine key with it, which alone gives true. A third argument naming another product turns
  // the answer back to false.
  EXPECT_FALSE(scIsInstalledForAllUsers(vendor, app, ""));
  PutString(Root::CurrentUser, "SOFTWARE\\Quillmark\\Ampliora Zovadiz 7", "InstallationDir", "/x");
  EXPECT_FALSE(scIsInstalledForAllUsers(vendor, app, ""));
  PutString(Root::LocalMachine, "SOFTWARE\\Quillmark\\Ampliora Zovadiz 7", "Other", "/x",
            View::Bits64);
  EXPECT_FALSE(scIsInstalledForAllUsers(vendor, app, ""));
  PutString(Root::LocalMachine, "SOFTWARE\\Quillmark\\Ampliora Zovadiz 7", "InstallationDir",
            "/opt/az7", View::Bits64);
  EXPECT_TRUE(scIsInstalledForAllUsers(vendor, app, ""));
  EXPECT_FALSE(scIsInstalledForAllUsers(vendor, app, "Lumivex"));
}

TEST_F(ConfigStoreTest, DamagedUserHiveCountsAsAbsentAndNothingCrashes) {
  const std::string hive = plat::reg::HiveFile(Root::CurrentUser);
  std::filesystem::create_directories(std::filesystem::path(hive).parent_path());
  // The user hive file is overwritten with 4096 bytes of junk; every call below must act as if it
  // were empty, and the last calls only need to return.
  std::ofstream(hive, std::ios::binary) << std::string(4096, 'x');

  wxLogNull quiet;
  EXPECT_EQ(scGetLanguageSetting("EN_US"), "EN_US");
  wxString value = "kept";
  EXPECT_FALSE(scConfigRead(scScopeCommon, "/Language", value));
  scConfigWrite(scScopeCommon, "/Language", "zh_CN", false);
  scStampUpdateQuestion();
  const auto config = scOpenAppConfig("Ampliora Zovadiz 7", false);
  long index = 0;
  wxString name;
  EXPECT_FALSE(config->GetFirstEntry(name, index));
  EXPECT_FALSE(config->HasGroup("Anything"));
  scMigrateVendorKeys();
  scCopyPreviousVersionSettings(12);
}

}  // namespace
}  // namespace sc::testing
