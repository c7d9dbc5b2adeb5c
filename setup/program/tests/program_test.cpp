// The installer program: installation, the uninstall entry, uninstallation through the log,
// update removal, architecture choice, extraction and the product's own steps.
#include <plat/msgbox.h>
#include <wx/cmdline.h>
#include <wx/confbase.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "enginefixture.h"
#include "setup/program/copystepbase.h"
#include "setup/program/steps.h"

namespace engine::testing {
namespace {

// The product's own settings key, which holds InstallationDir.
const std::string kUserKey = "Software\\Quillmark\\Ampliora Zovadiz 7";
// The uninstall entry's key; the tests read it in the 64-bit view.
const std::string kEntryKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ampliora Zovadiz 7";

// Adds to the engine fixture an uninstall run as the temporary copy and a reader for the step
// types recorded in a log.
class ProgramTest : public EngineTest {
 protected:
  // Uninstalls as the temporary copy of the uninstaller would.
  void UninstallAsTemporaryCopy(bool expectPrepared = true) {
    // The uninstaller runs from tmp, not from the installation folder.
    // InstalledUninstallerHandsOverToATemporaryCopy shows that an uninstaller run from the
    // installation hands over instead of uninstalling.
    const std::string self = sandbox.path("tmp/UninstallTemp.exe");
    WriteFile(self, "copy", true);
    siSetEngineOperation(rmUninstall);
    auto program = MakeProgram(ProductFiles(), {}, self);
    // False means no log was found, as in MissingLogUninstallsNothing; then no step runs.
    ASSERT_EQ(program->DoPrepareUpdateOrUninstall(false), expectPrepared);
    if (expectPrepared) RunAll(*program);
  }

  std::vector<std::string> LoggedTypes(const std::string& log) {
    siStepLog reader;
    reader.Open(wxString::FromUTF8(log));
    std::vector<std::string> types;
    // Step sections are numbered from 1 to GetStepCount, under /Uninstall/Steps/<k>.
    for (int k = 1; k <= reader.GetStepCount(); ++k) {
      wxString type;
      reader.GetConfig()->Read(wxString::Format("/Uninstall/Steps/%d/StepType", k), &type);
      types.push_back(type.utf8_string());
    }
    return types;
  }
};

// A full install writes the 64-bit build's files, an uninstaller that is a copy of the setup, the
// log, the settings value and the uninstall entry in the user's 64-bit view.
TEST_F(ProgramTest, InstallationLeavesFilesRecordsAndTheUninstallEntry) {
  InstallProduct();
  EXPECT_EQ(ReadFile(installDir + "/example.jpg"), "JPEG");
  EXPECT_EQ(ReadFile(installDir + "/Help/index.html"), "<html></html>");
  EXPECT_EQ(ReadFile(installDir + "/Ampliora Zovadiz 7.exe"), "#!/bin/sh\necho 64\n");
  EXPECT_TRUE(IsExecutable(installDir + "/Ampliora Zovadiz 7.exe"));
  EXPECT_EQ(ReadFile(installDir + "/Uninstall.exe"), ReadFile(setupPath));
  EXPECT_TRUE(IsExecutable(installDir + "/Uninstall.exe"));
  // Files under Files\Internal are not installed.
  EXPECT_FALSE(Exists(installDir + "/Eula.txt"));
  EXPECT_EQ(GetString(reg::Root::CurrentUser, kUserKey, "InstallationDir"), installDir);

  // The log holds one record per recorded step, in the order the steps ran, ending with the
  // LocalFileCopy of the setup.
  EXPECT_EQ(LoggedTypes(installDir + "/Uninstall.log"),
            (std::vector<std::string>{"SetPrefsValue", "CreateDirectory", "DataFileCopy",
                                      "CreateDirectory", "DataFileCopy", "DataFileCopy",
                                      "LocalFileCopy"}));

  const auto entry = [&](const char* name) {
    return GetValue(reg::Root::CurrentUser, kEntryKey, name, reg::View::Bits64);
  };
  // The display name ends in the short version, 7.1.
  EXPECT_EQ(entry("DisplayName")->AsString(), "Quillmark Ampliora Zovadiz 7.1");
  EXPECT_EQ(entry("UninstallString")->AsString(), installDir + "/Uninstall.exe");
  EXPECT_EQ(entry("HelpLink")->AsString(), "https://www.quillmark.example/support/");
  // No readme file exists in installDir, so no Readme value is written.
  EXPECT_FALSE(entry("Readme").has_value());
  EXPECT_EQ(entry("DisplayVersion")->AsString(), "7.1");
  EXPECT_EQ(entry("Publisher")->AsString(), "Quillmark Ltd.");
  // 4, 13 and 18 are the sizes of example.jpg, index.html and the 64-bit program, and the setup
  // copy adds 17 bytes. The total of 52 bytes rounds up to 1 KiB; Eula.txt is not counted.
  const std::uint64_t bytes = 4 + 13 + 18 + ReadFile(setupPath).size();
  EXPECT_EQ(entry("EstimatedSize")->AsDword(), (bytes + 1023) / 1024);
  EXPECT_EQ(entry("NoModify")->AsDword(), 1u);
  EXPECT_EQ(entry("NoRepair")->AsDword(), 1u);
  // A current-user install writes nothing under the machine root.
  EXPECT_FALSE(KeyExists(reg::Root::LocalMachine, kEntryKey));
}

// A parameter of UnremovableInstallationTest; its name becomes the test's suffix.
struct UnremovableCase {
  const char* name;
  const char* blocked;  // a folder stands where this file of the installation must go
};

// Makes gtest print the case by its name.
void PrintTo(const UnremovableCase& c, std::ostream* os) { *os << c.name; }

class UnremovableInstallationTest : public ProgramTest,
                                    public ::testing::WithParamInterface<UnremovableCase> {};

// A folder standing where Uninstall.exe or Uninstall.log must go means the installation could not
// be removed later. CompleteInstallation therefore fails and undoes the run.
TEST_P(UnremovableInstallationTest, IsUndoneAndNeitherRecordedNorRegistered) {
  ::mkdir(sandbox.path("apps").c_str(), 0755);
  ::mkdir(installDir.c_str(), 0755);
  const std::string blocked = installDir + "/" + GetParam().blocked;
  ::mkdir(blocked.c_str(), 0755);
  // Silences the error logs that the blocked copy produces.
  wxLogNull quiet;
  auto program = MakeProgram(ProductFiles());
  program->PrepareInstall();
  RunAll(*program);
  EXPECT_FALSE(program->CompleteInstallation());

  EXPECT_FALSE(KeyExists(reg::Root::CurrentUser, kEntryKey));
  EXPECT_FALSE(GetString(reg::Root::CurrentUser, kUserKey, "InstallationDir").has_value());
  EXPECT_FALSE(program->HasEarlierInstallation());
  // What the run installed is gone again; the folder in the way and its parents stay.
  for (const std::string file : {"example.jpg", "Ampliora Zovadiz 7.exe", "Help", "Uninstall.exe",
                                 "Uninstall.log"}) {
    // The blocked name is a folder that stays, so it is skipped.
    if (file != GetParam().blocked) {
      EXPECT_FALSE(Exists(installDir + "/" + file)) << file;
    }
  }
  EXPECT_TRUE(Exists(blocked));
  // Checked before and after the program is destroyed: neither the undo nor the destructor leaves
  // temporary entries. TempEntries skips names that begin with qminstaller.
  EXPECT_TRUE(TempEntries().empty()) << ::testing::PrintToString(TempEntries());
  program.reset();
  EXPECT_TRUE(TempEntries().empty()) << ::testing::PrintToString(TempEntries());
}

// One instance per blocked file, named Uninstaller and Log.
INSTANTIATE_TEST_SUITE_P(Blocked, UnremovableInstallationTest,
                         ::testing::Values(UnremovableCase{"Uninstaller", "Uninstall.exe"},
                                           UnremovableCase{"Log", "Uninstall.log"}),
                         [](const auto& param) { return std::string(param.param.name); });

// Running the steps alone records neither InstallationDir nor the entry; only CompleteInstallation
// writes them.
TEST_F(ProgramTest, InstallationFolderIsRecordedOnlyOnceTheInstallationStands) {
  auto program = MakeProgram(ProductFiles());
  program->PrepareInstall();
  RunAll(*program);
  EXPECT_FALSE(GetString(reg::Root::CurrentUser, kUserKey, "InstallationDir").has_value());
  EXPECT_FALSE(KeyExists(reg::Root::CurrentUser, kEntryKey));
  ASSERT_TRUE(program->CompleteInstallation());
  EXPECT_EQ(GetString(reg::Root::CurrentUser, kUserKey, "InstallationDir"), installDir);
  EXPECT_TRUE(KeyExists(reg::Root::CurrentUser, kEntryKey));
  // The log that stands whole in the folder records the value, so that it goes again.
  EXPECT_NE(ReadFile(installDir + "/Uninstall.log").find("Key=/InstallationDir"), std::string::npos);
}

// The added step copies a source that is not in the payload. It runs first and fails, yet every
// other step still succeeds.
TEST_F(ProgramTest, FailedStepDoesNotStopTheInstallation) {
  wxLogNull quiet;
  auto program = MakeProgram(ProductFiles());
  program->AddStep(new siDataFileCopyStep("Files\\App\\gone.txt", wxFileName(wxString::FromUTF8(sandbox.path("gone.txt")))));
  program->PrepareInstall();
  const std::vector<int> results = RunAll(*program);
  EXPECT_EQ(results.front(), srFailed);
  // Every step ran: the results hold one failure and GetStepCount - 1 successes.
  EXPECT_EQ(std::count(results.begin(), results.end(), srSucceeded), program->GetStepCount() - 1);
  // Once the run has finished, a further call still answers srFinished.
  EXPECT_EQ(program->ExecuteStep(), srFinished);
}

// ExecuteStep before PrepareInstall answers srNotPrepared instead of running anything.
TEST_F(ProgramTest, UnpreparedEngineSaysSo) {
  auto program = MakeProgram(ProductFiles());
  EXPECT_EQ(program->ExecuteStep(), srNotPrepared);
}

// Installs with a desktop shortcut and writes the entry through RegisterUninstall, without
// CompleteInstallation. It then uninstalls as the temporary copy, and everything the log recorded
// goes.
TEST_F(ProgramTest, UninstallationRemovesEverythingItRecorded) {
  const std::string desktop = sandbox.path("home/Desktop");
  {
    auto program = MakeProgram(ProductFiles());
    // As the options page adds it in a silent run.
    program->AddStep(new siCreateShortcutStep(wxFileName(wxString::FromUTF8(installDir), "Ampliora Zovadiz 7.exe"),
                                              program->GetDesktopFolder(), "Ampliora Zovadiz 7"));
    program->PrepareInstall();
    RunAll(*program);
    program->RegisterUninstall();
  }
  ASSERT_TRUE(Exists(desktop + "/Ampliora Zovadiz 7.desktop"));
  UninstallAsTemporaryCopy();

  // Even the apps folder goes, because the run created it and the removal leaves it empty.
  EXPECT_FALSE(Exists(sandbox.path("apps")));
  // The Desktop folder goes as well, once the shortcut no longer fills it.
  EXPECT_FALSE(Exists(desktop));
  // Nothing is left in tmp under the log's name or the running copy's name.
  EXPECT_FALSE(Exists(sandbox.path("tmp/Uninstall.log")));
  EXPECT_FALSE(Exists(sandbox.path("tmp/UninstallTemp.exe")));
  EXPECT_FALSE(GetString(reg::Root::CurrentUser, kUserKey, "InstallationDir").has_value());
  EXPECT_TRUE(KeyExists(reg::Root::CurrentUser, kUserKey));  // its group is kept
  EXPECT_FALSE(KeyExists(reg::Root::CurrentUser, kEntryKey));
}

// A file the user added keeps its Help folder, while every installed file around it goes.
TEST_F(ProgramTest, UserFilesKeepTheirFolder) {
  InstallProduct();
  WriteFile(installDir + "/Help/my notes.txt", "mine");
  UninstallAsTemporaryCopy();
  EXPECT_EQ(ReadFile(installDir + "/Help/my notes.txt"), "mine");
  EXPECT_FALSE(Exists(installDir + "/Help/index.html"));
  EXPECT_FALSE(Exists(installDir + "/example.jpg"));
  EXPECT_FALSE(Exists(installDir + "/Uninstall.exe"));
  EXPECT_FALSE(Exists(installDir + "/Uninstall.log"));
}

// Without an installation there is no log: preparation fails, nothing is deleted and the running
// copy stays.
TEST_F(ProgramTest, MissingLogUninstallsNothing) {
  WriteFile(sandbox.path("keep.txt"), "x");
  UninstallAsTemporaryCopy(false);
  EXPECT_TRUE(Exists(sandbox.path("keep.txt")));
  EXPECT_TRUE(Exists(sandbox.path("tmp/UninstallTemp.exe")));
}

// With InstallationDir deleted, the log is found next to the running executable in installDir, and
// that copy removes itself as well.
TEST_F(ProgramTest, LogNextToTheRunningUninstallerIsUsedWhenTheRecordIsGone) {
  InstallProduct();
  reg::Key key;
  ASSERT_EQ(reg::Key::Open(reg::Root::CurrentUser, kUserKey, reg::Access::Write, reg::View::Default, key),
            reg::kSuccess);
  key.DeleteValue("InstallationDir");
  const std::string self = installDir + "/UninstallTemp.exe";
  WriteFile(self, "copy");
  siSetEngineOperation(rmUninstall);
  auto program = MakeProgram(ProductFiles(), {}, self);
  ASSERT_TRUE(program->DoPrepareUpdateOrUninstall(false));
  RunAll(*program);
  EXPECT_FALSE(Exists(installDir + "/example.jpg"));
  EXPECT_FALSE(Exists(self));
}

TEST_F(ProgramTest, InstalledUninstallerHandsOverToATemporaryCopy) {
  // A copy that runs to its end without needing the sandbox.
  ASSERT_EQ(::unlink(setupPath.c_str()), 0);
  // The installed uninstaller is a copy of setupPath, so replacing setupPath before installing
  // makes the started copy /bin/true.
  WriteFile(setupPath, ReadFile("/bin/true"), true);
  InstallProduct();
  struct Case {
    bool silent;
    const char* copyName;
  };
  // A silent run gives the copy the -s name.
  for (const Case& c : {Case{false, "UninstallTemp.exe"}, Case{true, "UninstallTemp-s.exe"}}) {
    siGetRunOptions().silent = c.silent;
    siSetEngineOperation(rmUninstall);
    auto program = MakeProgram(ProductFiles(), {}, installDir + "/Uninstall.exe");
    // Preparation returns false after handing over to the copy, and the installed files stay.
    EXPECT_FALSE(program->DoPrepareUpdateOrUninstall(false));
    // The copy sits alone in a private folder of its own.
    const std::vector<std::string> entries = TempEntries();
    // The entries are exactly the folder and the copy inside it; they are sorted, so the folder
    // comes first.
    ASSERT_EQ(entries.size(), 2u) << ::testing::PrintToString(entries);
    const std::string folder = sandbox.path("tmp/") + entries[0];
    EXPECT_EQ(entries[1], entries[0] + c.copyName);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Mode 0700 and owned by the effective user: no other user can reach the copy.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(IsExecutable(folder + c.copyName)) << c.copyName;
    EXPECT_TRUE(Exists(installDir + "/example.jpg"));  // the copy does the work
    // Removed so that the next case again finds tmp empty.
    std::filesystem::remove_all(folder);
  }
}

// Files and symlinks planted under fixed names in tmp are passed over: the copy goes elsewhere and
// nothing is written through the links.
TEST_F(ProgramTest, PlantedFilesInTheTemporaryFolderAreNeverRunNorWrittenThrough) {
  // Another user has put a program and links under every name the uninstaller used to take.
  const std::string victim = sandbox.path("victim.txt");
  WriteFile(victim, "precious");
  const std::string planted = sandbox.path("tmp/UninstallTemp.exe");
  WriteFile(planted, "#!/bin/sh\ntouch '" + sandbox.path("planted-ran") + "'\n", true);
  // Each link points at victim.txt, so writing through any of them would change it.
  for (const char* name : {"UninstallUpdate.exe", "Uninstall.log", "UninstallTemp-s.exe"})
    ASSERT_EQ(::symlink(victim.c_str(), sandbox.path(std::string("tmp/") + name).c_str()), 0);
  ASSERT_EQ(::unlink(setupPath.c_str()), 0);
  WriteFile(setupPath, ReadFile("/bin/true"), true);
  InstallProduct();

  siGetRunOptions().silent = true;
  siSetEngineOperation(rmUninstall);
  auto program = MakeProgram(ProductFiles(), {}, installDir + "/Uninstall.exe");
  // The returned path is neither planted name, and it holds the real uninstaller.
  const wxString copy = program->CopyUninstallerToTemp("UninstallTemp.exe");
  ASSERT_FALSE(copy.empty());
  EXPECT_NE(copy.utf8_string(), planted);
  EXPECT_NE(copy.utf8_string(), sandbox.path("tmp/UninstallTemp-s.exe"));
  EXPECT_EQ(ReadFile(copy.utf8_string()), ReadFile("/bin/true"));

  // Only the copy's folder is removed; the planted files stay for the checks below.
  std::filesystem::remove_all(std::filesystem::path(copy.utf8_string()).parent_path());

  // The temporary copy takes its log copy into a private folder too, and removes it at the end.
  const std::string self = sandbox.path("tmp/UninstallTemp2.exe");
  WriteFile(self, "copy", true);
  auto remover = MakeProgram(ProductFiles(), {}, self);
  // This copy runs from tmp, so it uninstalls instead of handing over.
  ASSERT_TRUE(remover->DoPrepareUpdateOrUninstall(false));
  RunAll(*remover);
  EXPECT_FALSE(Exists(installDir + "/example.jpg"));
  // The victim keeps its text and the planted script never ran. Afterwards tmp holds only the
  // planted names, because the log copy and its folder are gone.
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(Exists(sandbox.path("planted-ran")));
  EXPECT_EQ(TempEntries(), (std::vector<std::string>{"Uninstall.log", "UninstallTemp-s.exe",
                                                     "UninstallTemp.exe", "UninstallUpdate.exe"}));
}

// The setup script writes $0 to a marker, so the marker later shows where the earlier uninstaller
// was started from.
TEST_F(ProgramTest, UpdateRunsTheEarlierUninstallerAndForgetsTheFormerVendor) {
  // The earlier version's uninstaller notes the name it was started under.
  const std::string marker = sandbox.path("started");
  WriteFile(setupPath, "#!/bin/sh\necho \"$0\" > '" + marker + "'\n", true);
  InstallProduct();
  reg::Key former;
  // A key under another vendor name for the same product, with a subkey; the update is expected to
  // remove it.
  ASSERT_EQ(reg::Key::Create(reg::Root::CurrentUser, "SOFTWARE\\Harrowdale\\Ampliora Zovadiz 7\\Sub",
                             reg::Access::Write, reg::View::Default, former),
            reg::kSuccess);
  former.Close();

  siSetEngineOperation(rmUpdate);
  auto program = MakeProgram(ProductFiles());
  const std::string newDir = sandbox.path("elsewhere");
  program->SetInstallationFolder(wxString::FromUTF8(newDir));
  ASSERT_TRUE(program->HasEarlierInstallation());
  EXPECT_TRUE(program->IsUpdateRun());
  siRunUpdaterStep updater;
  // Run starts the earlier uninstaller and returns true.
  EXPECT_TRUE(updater.Run());

  // It ran from a private folder, which is gone with it.
  const std::string started = ReadFile(marker);
  // $0 lies under tmp, in a folder whose name begins with qmsetup-, and the copy there is named
  // UninstallUpdate.exe.
  EXPECT_EQ(started.rfind(sandbox.path("tmp/qmsetup-"), 0), 0u) << started;
  EXPECT_NE(started.find("/UninstallUpdate.exe\n"), std::string::npos) << started;
  EXPECT_TRUE(TempEntries().empty()) << ::testing::PrintToString(TempEntries());
  // The new folder chosen for the update survives the removal.
  EXPECT_EQ(program->GetInstallationPath().utf8_string(), newDir);
  // Only the former vendor's product key goes; the vendor key itself stays.
  EXPECT_FALSE(KeyExists(reg::Root::CurrentUser, "SOFTWARE\\Harrowdale\\Ampliora Zovadiz 7"));
  EXPECT_TRUE(KeyExists(reg::Root::CurrentUser, "SOFTWARE\\Harrowdale"));
}

// A hand-written log with three steps. Only the record flagged UpdateFlag=1 survives an update
// removal; the other records are undone.
TEST_F(ProgramTest, UpdateRemovalKeepsOnlyFlaggedRecords) {
  ::mkdir(sandbox.path("apps").c_str(), 0755);
  ::mkdir(installDir.c_str(), 0755);
  WriteFile(installDir + "/keep.txt", "k");
  WriteFile(installDir + "/gone.txt", "g");
  // Globals/StepCount gives the number of step sections that are read.
  WriteFile(installDir + "/Uninstall.log",
            "[Globals]\nStepCount=3\n"
            "[Uninstall/Steps/1]\nStepType=CreateDirectory\nstrPath=" + installDir + "\n"
            "[Uninstall/Steps/2]\nStepType=DataFileCopy\nUpdateFlag=1\nstrTarget=" + installDir + "/keep.txt\n"
            "[Uninstall/Steps/3]\nStepType=DataFileCopy\nstrTarget=" + installDir + "/gone.txt\n");
  const std::string self = sandbox.path("tmp/UninstallUpdate.exe");
  WriteFile(self, "copy", true);
  {
    reg::Key key;
    ASSERT_EQ(reg::Key::Create(reg::Root::CurrentUser, kUserKey, reg::Access::Write, reg::View::Default, key),
              reg::kSuccess);
    key.SetValue("InstallationDir", reg::Value::String(installDir));
    ASSERT_EQ(reg::Key::Create(reg::Root::CurrentUser, kEntryKey, reg::Access::Write, reg::View::Bits64, key),
              reg::kSuccess);
  }
  siSetEngineOperation(rmUpdateRemoval);
  auto program = MakeProgram(ProductFiles(), {}, self);
  ASSERT_TRUE(program->DoPrepareUpdateOrUninstall(true));
  std::vector<int> results = RunAll(*program);
  // Every one of the three records yields a result.
  EXPECT_EQ(results.size(), 3u);
  EXPECT_TRUE(Exists(installDir + "/keep.txt"));
  EXPECT_FALSE(Exists(installDir + "/gone.txt"));
  EXPECT_FALSE(Exists(installDir + "/Uninstall.log"));
  // The running copy in tmp deletes itself, and the entry key goes as well.
  EXPECT_FALSE(Exists(self));
  EXPECT_FALSE(Exists(sandbox.path("tmp/Uninstall.log")));
  EXPECT_FALSE(KeyExists(reg::Root::CurrentUser, kEntryKey));
}

// For each case, RegisterUninstall on a BareProgram writes DisplayVersion and EstimatedSize from
// the version, the added progress bytes and the scope. RemoveUninstallEntry then deletes them
// again.
TEST_F(ProgramTest, EntryValuesFollowVersionSizeAndScope) {
  struct Case {
    const char* version;
    std::int64_t bytes;
    siInstallScope scope;
    const char* displayVersion;
    std::uint32_t estimatedSize;
  };
  constexpr auto kUser = siInstallScope::CurrentUser;
  // EstimatedSize is the byte count in KiB, rounded up: 0 gives 0, 1 and 1024 give 1, 1025 gives
  // 2, and 5000000000 / 1024 = 4882812.5 gives 4882813. DisplayVersion drops a zero third part,
  // and only 7.1.3 carries the test build note.
  const Case cases[] = {
      {"7.1.0", 0, kUser, "7.1", 0},     {"7.1.0", 1, kUser, "7.1", 1},
      {"7.0.0", 1024, kUser, "7.0", 1},  {"7.1.3", 1025, kUser, "7.1.3 (Test build)", 2},
      {"7.1.2", 5000000000, siInstallScope::AllUsers, "7.1.2", 4882813},
  };
  const auto blob = MakePayload(ProductFiles());
  for (const Case& c : cases) {
    BareProgram program({blob.data(), blob.size()});
    ASSERT_TRUE(program.Init({}));
    program.SetVersion(c.version);
    program.SetInstallScope(c.scope);
    program.SetInstallationFolder(wxString::FromUTF8(installDir));
    program.AddProgress(c.bytes);
    program.RegisterUninstall();
    // AllUsers writes under the machine root, CurrentUser under the user's root.
    const reg::Root root =
        c.scope == siInstallScope::AllUsers ? reg::Root::LocalMachine : reg::Root::CurrentUser;
    EXPECT_EQ(GetString(root, kEntryKey, "DisplayVersion", reg::View::Bits64), c.displayVersion) << c.version;
    EXPECT_EQ(GetValue(root, kEntryKey, "EstimatedSize", reg::View::Bits64)->AsDword(), c.estimatedSize)
        << c.bytes;
    program.RemoveUninstallEntry();
    EXPECT_FALSE(KeyExists(root, kEntryKey));
  }
}

// A Read me.txt in the installation folder is named in the entry's Readme value.
TEST_F(ProgramTest, ReadmeIsNamedWhenThere) {
  ::mkdir(sandbox.path("apps").c_str(), 0755);
  ::mkdir(installDir.c_str(), 0755);
  WriteFile(installDir + "/Read me.txt", "read");
  auto program = MakeProgram(ProductFiles());
  program->RegisterUninstall();
  EXPECT_EQ(GetString(reg::Root::CurrentUser, kEntryKey, "Readme", reg::View::Bits64),
            installDir + "/Read me.txt");
}

// A 32 or 64 in the executable's name wins over --arch, which decides only for a neutral name. The
// option's value is taken without regard to case, and an unknown value such as sparc leaves the
// 64-bit default.
TEST_F(ProgramTest, ArchitectureFromOptionAndName) {
  struct Case {
    std::vector<wxString> args;
    const char* executable;
    bool build64;
  };
  const std::vector<Case> cases = {
      {{}, "setup.exe", true},
      {{"--arch", "x86"}, "setup.exe", false},
      {{"--arch=x86"}, "setup64.exe", true},
      {{"--arch", "X64"}, "setup32.exe", false},
      {{"--arch", "sparc"}, "setup.exe", true},
  };
  for (const Case& c : cases) {
    // Reset each round, so that an option from the previous case does not carry over.
    siGetRunOptions() = siRunOptions();
    const std::string exe = sandbox.path(c.executable);
    WriteFile(exe, "x", true);
    auto program = MakeProgram(ProductFiles(), c.args, exe);
    EXPECT_EQ(program->Is64BitBuild(), c.build64) << c.executable;
    // This machine is 64-bit: only the 32-bit build carries a suffix.
    const wxString suffix = c.build64 ? "" : " (32-bit)";
    EXPECT_EQ(program->GetProperty(ppInstallationName), "Ampliora Zovadiz 7" + suffix);
    EXPECT_EQ(program->GetUninstallerName(), "Uninstall" + suffix + ".exe");
    EXPECT_EQ(program->GetProductTitle(), "Quillmark Ampliora Zovadiz" + suffix);
  }
}

// A 64-bit request falls back to the 32-bit build when the payload lacks Files\App64, and the
// uninstaller's name then carries the suffix.
TEST_F(ProgramTest, PayloadWithoutA64BitBuildInstallsThe32BitOne) {
  auto files = ProductFiles();
  // The first entry is the 64-bit program.
  files.erase(files.begin());
  siGetRunOptions().archRequest = siArchRequest::Bits64;
  auto program = MakeProgram(files);
  EXPECT_FALSE(program->Is64BitBuild());
  program->PrepareInstall();
  RunAll(*program);
  EXPECT_EQ(ReadFile(installDir + "/Ampliora Zovadiz 7.exe"), "#!/bin/sh\necho 32\n");
  EXPECT_TRUE(Exists(installDir + "/Uninstall (32-bit).exe"));
}

// -x extracts the payload into the working folder and makes Init return false. Files\Internal is
// left out and no log is written.
TEST_F(ProgramTest, ExtractCopiesThePayloadIntoTheCurrentFolder) {
  const std::string folder = sandbox.path("extract here");
  ::mkdir(folder.c_str(), 0755);
  // The working folder is restored before the checks, so that later tests run where they began.
  const wxString previous = wxGetCwd();
  ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(folder)));
  const auto blob = MakePayload(ProductFiles());
  {
    TestProgram program({blob.data(), blob.size()}, setupPath);
    EXPECT_FALSE(program.Init({"-x"}));
  }
  wxSetWorkingDirectory(previous);
  EXPECT_EQ(ReadFile(folder + "/Files/App/example.jpg"), "JPEG");
  EXPECT_EQ(ReadFile(folder + "/Files/App/Help/index.html"), "<html></html>");
  EXPECT_EQ(ReadFile(folder + "/Files/App64/Ampliora Zovadiz 7.exe"), "#!/bin/sh\necho 64\n");
  EXPECT_EQ(ReadFile(folder + "/Files/App32/Ampliora Zovadiz 7.exe"), "#!/bin/sh\necho 32\n");
  EXPECT_FALSE(Exists(folder + "/Files/Internal"));
  EXPECT_FALSE(Exists(folder + "/Uninstall.log"));
}

// --help stops Init, and known options set the run options.
TEST_F(ProgramTest, CommandLine) {
  {
    siGetRunOptions() = siRunOptions();
    const auto blob = MakePayload(ProductFiles());
    TestProgram program({blob.data(), blob.size()}, setupPath);
    EXPECT_FALSE(program.Init({"--help"}));
  }
  {
    siGetRunOptions() = siRunOptions();
    auto program = MakeProgram(ProductFiles(), {"-s", "--installdir", "/x", "--no-desktoplink"});
    EXPECT_TRUE(siGetRunOptions().silent);
    EXPECT_TRUE(program->GetParser()->Found("no-desktoplink"));
  }
  {
    // A rejected command line: usage shown, the run goes on without silent, arch and extract.
    siGetRunOptions() = siRunOptions();
    auto program = MakeProgram(ProductFiles(), {"-s", "-x", "--arch", "x86", "--bogus"});
    EXPECT_FALSE(siGetRunOptions().silent);
    EXPECT_FALSE(siGetRunOptions().extract);
    // The x86 request was dropped with the rest of the line, so the default 64-bit build stays.
    EXPECT_TRUE(program->Is64BitBuild());
  }
}

// The licence text has CRLF turned into LF and ends in a newline.
TEST_F(ProgramTest, LicenceAndLanguageFiles) {
  auto files = ProductFiles();
  files.push_back({"Files\\Internal\\Eula_JA.txt", {'J', 'A'}});
  files.push_back({"pt\\Files\\App\\Leia.txt", {'p', 't'}});
  auto program = MakeProgram(files);
  EXPECT_EQ(program->GetLicenceText(), "Licence\nSecond line\n");
  // The locale's language, ja, picks Eula_JA.txt.
  app.facts.localeCode = "ja_JP";
  EXPECT_EQ(program->GetLicenceText(), "JA\n");

  struct Case {
    const char* code;
    const char* folder;
  };
  // pt_BR falls back to its language pt, while de_DE has no folder and gives an empty string.
  for (const Case& c : {Case{"pt_BR", "pt\\Files\\App"}, Case{"pt", "pt\\Files\\App"}, Case{"de_DE", ""}})
    EXPECT_EQ(program->FindLanguageFolder(c.code), c.folder) << c.code;

  // With pt_BR, the language folder's files are installed too, straight into the installation
  // folder.
  app.facts.localeCode = "pt_BR";
  program->PrepareInstall();
  RunAll(*program);
  EXPECT_EQ(ReadFile(installDir + "/Leia.txt"), "pt");
}

// HasHelp and HasProgram look at the payload; the bare payload, which holds only a licence, has
// neither.
TEST_F(ProgramTest, PayloadTestsAndTitles) {
  auto program = MakeProgram(ProductFiles());
  EXPECT_TRUE(program->HasHelp());
  EXPECT_TRUE(program->HasProgram());
  EXPECT_EQ(program->GetHelpFile().utf8_string(), installDir + "/Help/index.html");
  EXPECT_EQ(program->GetProperty(ppProgramGroup), "Quillmark");
  // A property number with no value gives an empty string.
  EXPECT_EQ(program->GetProperty(99), "");
  struct Case {
    siRunMode mode;
    const char* title;
  };
  // The wizard title follows the run mode; an update removal has none.
  for (const Case& c : {Case{rmInstall, "Quillmark Ampliora Zovadiz 7.1 Setup"},
                        Case{rmUpdate, "Quillmark Ampliora Zovadiz 7.1 Updater"},
                        Case{rmUninstall, "Quillmark Ampliora Zovadiz 7.1 Uninstallation"},
                        Case{rmUpdateRemoval, ""}}) {
    siSetEngineOperation(c.mode);
    EXPECT_EQ(program->GetWizardTitle(), c.title);
  }
  auto bare = MakeProgram({{"Files\\Internal\\Eula.txt", {'x'}}});
  EXPECT_FALSE(bare->HasHelp());
  EXPECT_FALSE(bare->HasProgram());
}

// The presenter answers with whatever answer holds at the moment of asking: Yes confirms and No
// declines. The caption carries the title with its version, and the text carries the product name.
TEST_F(ProgramTest, ConfirmUninstallAsksWithTheProductNames) {
  unsetenv("PLAT_MSGBOX_ANSWERS");
  unsetenv("PLAT_MSGBOX_ANSWERS_FILE");
  std::vector<plat::MsgRequest> questions;
  plat::MsgResult answer = plat::MsgResult::Yes;
  plat::SetMessagePresenter([&](const plat::MsgRequest& request) -> std::optional<plat::MsgResult> {
    questions.push_back(request);
    return answer;
  });
  auto program = MakeProgram(ProductFiles());
  EXPECT_TRUE(program->ConfirmUninstall());
  answer = plat::MsgResult::No;
  EXPECT_FALSE(program->ConfirmUninstall());
  // Reset before the checks, so that a failing assertion cannot leave the presenter pointing at
  // this test's locals.
  plat::SetMessagePresenter(nullptr);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].caption, "Uninstall Quillmark Ampliora Zovadiz 7.1");
  EXPECT_EQ(questions[0].text,
            "Are you sure you want to completely remove Quillmark Ampliora Zovadiz 7 and all of its components?");
  EXPECT_EQ(questions[0].buttons, plat::MsgButtons::YesNo);
}

}  // namespace
}  // namespace engine::testing
