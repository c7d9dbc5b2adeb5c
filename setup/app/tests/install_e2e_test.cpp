// The real wizsetup program installing, updating, uninstalling and extracting in a sandbox.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "plat/folders.h"
#include "plat/shelllink.h"
#include "shared/lang/tests/tabletext.h"
#include "smallfs.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using plat::reg::Root;
using Lines = std::vector<std::string>;
using plat::testing::SmallFileSystem;

// The three progress lines of a run that finds no earlier installation. An update adds an
// uninstall line and counts to 4.
const Lines kFreshLines = {"[1/3] Starting installation...",
                           "[2/3] Performing installation steps...",
                           "[3/3] Finished installation"};

// Registry paths of the product's uninstall entry and settings key. A name ending in " (32-bit)"
// gives the 32-bit build's keys.
std::string UninstallKey(const std::string& name = kProduct) { return kUninstallKey + name; }
std::string ProductKey(const std::string& name = kProduct) { return kProductKey + name; }
// The link file for `name` in a folder, with the platform's link extension. The shortcut tests
// below expect that extension to be .desktop.
std::string LinkFile(plat::Folder folder, const std::string& name) {
  return plat::GetFolder(folder) + "/" + name + "." + plat::ShellLinkExtension();
}
std::string ProductProgram(const std::string& dir) { return dir + "/" + kProduct + ".exe"; }

TEST_F(WizsetupTest, FreshSilentInstallationLeavesFilesEntriesAndLog) {
  const RunResult run = RunSetup({"--silent"});
  // 255 is the exit code expected here; the runs without a display below end the same way.
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.errLines, kFreshLines);

  const std::string dir = DefaultInstallDir();
  // The default build is the 64-bit one, so the uninstaller carries no suffix. The uninstall log
  // lies beside the uninstaller.
  EXPECT_EQ(FilesBelow(dir),
            (Lines{"Ampliora Zovadiz 7.exe", "Uninstall.exe", "Uninstall.log", "example.jpg"}));
  EXPECT_TRUE(IsExecutable(ProductProgram(dir)));
  EXPECT_TRUE(IsExecutable(dir + "/Uninstall.exe"));
  EXPECT_EQ(ReadFile(dir + "/example.jpg"), ReadFile(PAYLOAD_CONTENT "/Files/App/example.jpg"));
  // The installed uninstaller is a byte-for-byte copy of the setup program itself.
  EXPECT_EQ(ReadFile(dir + "/Uninstall.exe"), ReadFile(Wizsetup()));

  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), dir);
  const std::string key = UninstallKey();
  EXPECT_EQ(ReadString(Root::CurrentUser, key, "DisplayName"), "Quillmark Ampliora Zovadiz 7.1");
  EXPECT_EQ(ReadString(Root::CurrentUser, key, "UninstallString"), dir + "/Uninstall.exe");
  // HelpLink only has to be non-empty; value_or turns a missing value into an empty one, which
  // fails.
  EXPECT_NE(ReadString(Root::CurrentUser, key, "HelpLink").value_or(""), "");
  EXPECT_EQ(ReadString(Root::CurrentUser, key, "Readme"), std::nullopt);
  EXPECT_EQ(ReadString(Root::CurrentUser, key, "DisplayVersion"), "7.1");
  EXPECT_EQ(ReadString(Root::CurrentUser, key, "Publisher"), "Quillmark Ltd.");
  const std::uintmax_t copied = FileSize(ProductProgram(dir)) + FileSize(dir + "/example.jpg") +
                                FileSize(dir + "/Uninstall.exe");
  // EstimatedSize is in KiB, rounded up: 1025 copied bytes give (1025 + 1023) / 1024 = 2.
  EXPECT_EQ(ReadDword(Root::CurrentUser, key, "EstimatedSize"), (copied + 1023) / 1024);
  EXPECT_EQ(ReadDword(Root::CurrentUser, key, "NoModify"), 1u);
  EXPECT_EQ(ReadDword(Root::CurrentUser, key, "NoRepair"), 1u);
  // A per-user installation writes no uninstall entry under the machine root.
  EXPECT_FALSE(KeyExists(Root::LocalMachine, key));
  // The start-up migrations look for the product under the maker's key only.
  EXPECT_FALSE(KeyExists(Root::CurrentUser, std::string("Software\\") + kProduct));

  for (const std::string& link : {LinkFile(plat::Folder::Desktop, kProduct),
                                  LinkFile(plat::Folder::Programs, std::string(kProduct) + "/" +
                                                                       kProduct)}) {
    const auto loaded = plat::LoadShellLink(link);
    ASSERT_TRUE(loaded) << link;
    EXPECT_EQ(loaded->target, ProductProgram(dir));
  }

  const std::string log = ReadFile(dir + "/Uninstall.log");
  // StepCount=9 fixes the number of steps in the uninstall log. The loop below only checks that
  // each step type occurs at least once.
  EXPECT_NE(log.find("StepCount=9"), std::string::npos) << log;
  for (const char* type : {"SetPrefsValue", "CreateDirectory", "DataFileCopy", "LocalFileCopy",
                           "CreateShortcut"})
    EXPECT_NE(log.find(std::string("StepType=") + type), std::string::npos) << type;
  // The working files in the temporary folder are gone once the run has ended.
  EXPECT_TRUE(FilesBelow(plat::GetFolder(plat::Folder::Temp)).empty());
}

// The first run names its desktop icon differently, so the icon's removal shows that the earlier
// uninstaller ran. A new installation alone would not remove it.
TEST_F(WizsetupTest, SecondRunUpdatesThroughTheEarlierUninstaller) {
  ASSERT_EQ(RunSetup({"--silent", "--desktoplink", "Earlier Icon"}).errLines, kFreshLines);
  ASSERT_TRUE(FileExists(LinkFile(plat::Folder::Desktop, "Earlier Icon")));

  const RunResult run = RunSetup({"--silent"});
  EXPECT_EQ(run.errLines, (Lines{"[1/4] Starting installation...",
                                 "[2/4] Uninstalling previous version...",
                                 "[3/4] Performing installation steps...",
                                 "[4/4] Finished installation"}));

  // The earlier version's own uninstaller has run to its end: its icon is gone and its
  // temporary copy too; the new installation stands complete.
  EXPECT_FALSE(FileExists(LinkFile(plat::Folder::Desktop, "Earlier Icon")));
  EXPECT_TRUE(fs::is_empty(plat::GetFolder(plat::Folder::Temp)));
  const std::string dir = DefaultInstallDir();
  EXPECT_EQ(FilesBelow(dir),
            (Lines{"Ampliora Zovadiz 7.exe", "Uninstall.exe", "Uninstall.log", "example.jpg"}));
  EXPECT_TRUE(FileExists(LinkFile(plat::Folder::Desktop, kProduct)));
  EXPECT_TRUE(FileExists(LinkFile(plat::Folder::Programs,
                                  std::string(kProduct) + "/" + kProduct)));
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), dir);
  EXPECT_TRUE(KeyExists(Root::CurrentUser, UninstallKey()));
  EXPECT_NE(ReadFile(dir + "/Uninstall.log").find("StepCount=9"), std::string::npos);
}

// One installation scope: the arguments that choose it, the registry root it must use and the root
// it must leave alone, and the folders for its desktop link and program group.
struct ScopeCase {
  const char* name;
  Lines extraArgs;
  Root root;
  Root otherRoot;
  plat::Folder desktop;
  plat::Folder programs;
};

// Makes test output show the case's name instead of the bytes of the struct.
void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

class ScopeTest : public WizsetupTest, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(ScopeTest, InstallsThereAndTheUninstallerRemovesEverything) {
  const ScopeCase& scope = GetParam();
  Lines args = {"--silent"};
  args.insert(args.end(), scope.extraArgs.begin(), scope.extraArgs.end());
  ASSERT_EQ(RunSetup(args).errLines, kFreshLines);

  const std::string dir = DefaultInstallDir();
  const std::string desktopLink = LinkFile(scope.desktop, kProduct);
  const std::string menuFolder = plat::GetFolder(scope.programs) + "/" + kProduct;
  EXPECT_TRUE(KeyExists(scope.root, UninstallKey()));
  EXPECT_FALSE(KeyExists(scope.otherRoot, UninstallKey()));
  EXPECT_EQ(ReadString(scope.root, ProductKey(), "InstallationDir"), dir);
  EXPECT_TRUE(FileExists(desktopLink));
  EXPECT_TRUE(FileExists(LinkFile(scope.programs, std::string(kProduct) + "/" + kProduct)));

  const RunResult run = RunProgram(dir + "/Uninstall.exe", {"--silent"});
  // A silent uninstallation prints nothing, not even progress lines.
  EXPECT_TRUE(run.errLines.empty());
  // The installed uninstaller hands over to its temporary copy, which runs on its own.
  const std::string temp = plat::GetFolder(plat::Folder::Temp);
  // Its private folder goes with it.
  EXPECT_TRUE(WaitUntil([&] {
    // The wait ends only when both the uninstall entry is gone and the temporary folder is empty,
    // for at most WaitUntil's default 60 seconds.
    return !KeyExists(scope.root, UninstallKey()) && fs::is_empty(temp);
  })) << "still there: " << ::testing::PrintToString(FilesBelow(temp));

  EXPECT_FALSE(fs::exists(dir));
  EXPECT_FALSE(fs::exists(desktopLink));
  // The program group's folder itself must be gone, not only the link inside it.
  EXPECT_FALSE(fs::exists(menuFolder));
  EXPECT_EQ(ReadString(scope.root, ProductKey(), "InstallationDir"), std::nullopt);
  // Nothing of ours is left but the registry's own files.
  for (const std::string& file : FilesBelow(sandbox_.root()))
    EXPECT_NE(file.find("/registry/"), std::string::npos) << file;
}

// Each case is named after its `name` field, so the test names end in CurrentUser and AllUsers.
INSTANTIATE_TEST_SUITE_P(
    Scopes, ScopeTest,
    ::testing::Values(ScopeCase{"CurrentUser", {}, Root::CurrentUser, Root::LocalMachine,
                                plat::Folder::Desktop, plat::Folder::Programs},
                      ScopeCase{"AllUsers", {"--allusers"}, Root::LocalMachine,
                                Root::CurrentUser, plat::Folder::CommonDesktop,
                                plat::Folder::CommonPrograms}),
    [](const auto& param) { return std::string(param.param.name); });

// One command line and the links it must produce. An empty optional means no link may exist in
// that folder.
struct ShortcutCase {
  const char* name;
  Lines args;
  std::optional<std::string> desktopLink;  // the link's name, or none
  std::optional<std::string> menuLink;     // below the Programs folder, or none
};

void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }

class ShortcutOptionTest : public WizsetupTest,
                           public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ShortcutOptionTest, CommandLineShapesTheShortcuts) {
  const ShortcutCase& c = GetParam();
  Lines args = {"--silent"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ASSERT_EQ(RunSetup(args).errLines, kFreshLines);

  const std::string desktop = plat::GetFolder(plat::Folder::Desktop);
  const std::string programs = plat::GetFolder(plat::Folder::Programs);
  Lines expectedDesktop, expectedMenu;
  // A link's name becomes its file name plus .desktop. A group named with a backslash becomes
  // nested folders on disk.
  if (c.desktopLink) expectedDesktop.push_back(*c.desktopLink + ".desktop");
  if (c.menuLink) expectedMenu.push_back(*c.menuLink + ".desktop");
  // FilesBelow lists the whole folder, so any extra link fails the test too.
  EXPECT_EQ(FilesBelow(desktop), expectedDesktop);
  EXPECT_EQ(FilesBelow(programs), expectedMenu);
  if (c.menuLink) {
    const auto link = plat::LoadShellLink(programs + "/" + *c.menuLink + ".desktop");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, ProductProgram(DefaultInstallDir()));
  }
}

// In the last case the backslash in the group name gives two folder levels, and the link lands
// inside the deeper one.
INSTANTIATE_TEST_SUITE_P(
    Options, ShortcutOptionTest,
    ::testing::Values(
        ShortcutCase{"Defaults", {}, "Ampliora Zovadiz 7",
                     "Ampliora Zovadiz 7/Ampliora Zovadiz 7"},
        ShortcutCase{"NoDesktopLink", {"--no-desktoplink"}, std::nullopt,
                     "Ampliora Zovadiz 7/Ampliora Zovadiz 7"},
        ShortcutCase{"DesktopLinkName", {"--desktoplink", "AZ Viewer"}, "AZ Viewer",
                     "Ampliora Zovadiz 7/Ampliora Zovadiz 7"},
        ShortcutCase{"NoProgramGroup", {"--no-programgroup"}, "Ampliora Zovadiz 7", std::nullopt},
        ShortcutCase{"NestedProgramGroup", {"--programgroup", "Quillmark\\Imaging"},
                     "Ampliora Zovadiz 7", "Quillmark/Imaging/Ampliora Zovadiz 7"}),
    [](const auto& param) { return std::string(param.param.name); });

// One way of choosing the build: the name the setup program is started under, the arguments, and
// which build must be installed as a result.
struct ArchCase {
  const char* name;
  const char* exeName;  // the name the setup program is started under
  Lines args;
  bool build32;  // the 32-bit build with the " (32-bit)" names
};

void PrintTo(const ArchCase& c, std::ostream* os) { *os << c.name; }

class ArchTest : public WizsetupTest, public ::testing::WithParamInterface<ArchCase> {};

TEST_P(ArchTest, RequestAndExecutableNameChooseTheBuild) {
  const ArchCase& c = GetParam();
  // The setup program is copied under the case's name because the executable's name can choose the
  // build.
  const std::string setup = Path(c.exeName);
  fs::copy_file(Wizsetup(), setup);
  Lines args = {"--silent"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ASSERT_EQ(RunProgram(setup, args).errLines, kFreshLines);

  // The 32-bit build adds " (32-bit)" to the key names, the display name and the uninstaller's
  // file name. The program file and the uninstall log keep their names.
  const std::string suffix = c.build32 ? " (32-bit)" : "";
  const std::string name = kProduct + suffix;
  const std::string uninstaller = "Uninstall" + suffix + ".exe";
  const std::string dir = DefaultInstallDir(c.build32);
  EXPECT_EQ(FilesBelow(dir),
            (Lines{"Ampliora Zovadiz 7.exe", uninstaller, "Uninstall.log", "example.jpg"}));
  EXPECT_EQ(ReadString(Root::CurrentUser, UninstallKey(name), "DisplayName"),
            "Quillmark Ampliora Zovadiz" + suffix + " 7.1");
  EXPECT_EQ(ReadString(Root::CurrentUser, UninstallKey(name), "UninstallString"),
            dir + "/" + uninstaller);
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(name), "InstallationDir"), dir);
}

// The machine is 64-bit; the payload carries both builds.
INSTANTIATE_TEST_SUITE_P(
    Builds, ArchTest,
    ::testing::Values(ArchCase{"Automatic", "setup", {}, false},
                      ArchCase{"RequestX86", "setup", {"--arch", "x86"}, true},
                      ArchCase{"RequestX64", "setup", {"--arch", "X64"}, false},
                      ArchCase{"NameWinsOverRequest", "setup64", {"--arch", "x86"}, false},
                      ArchCase{"Name32", "Setup32", {}, true}),
    [](const auto& param) { return std::string(param.param.name); });

// Without its log the uninstaller removes nothing, yet its temporary copy must still not be left
// behind.
TEST_F(WizsetupTest, UninstallerWithoutALogLeavesNoTemporaryCopy) {
  ASSERT_EQ(RunSetup({"--silent"}).errLines, kFreshLines);
  const std::string dir = DefaultInstallDir();
  // Only the log goes; the installed files and the uninstall entry stay.
  fs::remove(dir + "/Uninstall.log");
  EXPECT_TRUE(RunProgram(dir + "/Uninstall.exe", {"--silent"}).errLines.empty());
  const std::string temp = plat::GetFolder(plat::Folder::Temp);
  EXPECT_TRUE(WaitUntil([&] { return fs::is_empty(temp); }))
      << ::testing::PrintToString(FilesBelow(temp));
  // Nothing was removed.
  EXPECT_EQ(FilesBelow(dir), (Lines{"Ampliora Zovadiz 7.exe", "Uninstall.exe", "example.jpg"}));
  EXPECT_TRUE(KeyExists(Root::CurrentUser, UninstallKey()));
}

TEST_F(WizsetupTest, BothBuildsInstallAndUninstallSideBySide) {
  // The shortcuts' default names are the same for both builds; these runs keep them apart.
  const std::string name32 = std::string(kProduct) + " (32-bit)";
  // The 64-bit build is installed first with the default names. The 32-bit run then needs its own
  // link and group names.
  ASSERT_EQ(RunSetup({"--silent"}).errLines, kFreshLines);
  ASSERT_EQ(RunSetup({"--silent", "--arch", "x86", "--desktoplink", name32, "--programgroup",
                      name32})
                .errLines,
            kFreshLines);
  const std::string dir64 = DefaultInstallDir();
  const std::string dir32 = DefaultInstallDir(true);
  // The two builds share the product name; only their program files folders keep them apart.
  ASSERT_NE(dir64, dir32);
  const Lines files64 = {"Ampliora Zovadiz 7.exe", "Uninstall.exe", "Uninstall.log", "example.jpg"};
  const Lines files32 = {"Ampliora Zovadiz 7.exe", "Uninstall (32-bit).exe", "Uninstall.log",
                         "example.jpg"};
  EXPECT_EQ(FilesBelow(dir32), files32);
  EXPECT_EQ(FilesBelow(dir64), files64);
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(name32), "InstallationDir"), dir32);
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), dir64);

  const std::string temp = plat::GetFolder(plat::Folder::Temp);
  // Runs one uninstaller silently and waits until its uninstall entry is gone and the temporary
  // folder is empty again.
  auto uninstall = [&](const std::string& dir, const std::string& uninstaller,
                       const std::string& name) {
    EXPECT_TRUE(RunProgram(dir + "/" + uninstaller, {"--silent"}).errLines.empty());
    EXPECT_TRUE(WaitUntil([&] {
      return !KeyExists(Root::CurrentUser, UninstallKey(name)) && fs::is_empty(temp);
    })) << name << " left: " << ::testing::PrintToString(FilesBelow(temp));
  };
  // The 32-bit build is removed first. The 64-bit installation, its entry and its desktop link
  // must survive that.
  uninstall(dir32, "Uninstall (32-bit).exe", name32);
  EXPECT_FALSE(fs::exists(dir32));
  EXPECT_EQ(FilesBelow(dir64), files64);
  EXPECT_TRUE(KeyExists(Root::CurrentUser, UninstallKey()));
  EXPECT_TRUE(FileExists(LinkFile(plat::Folder::Desktop, kProduct)));

  uninstall(dir64, "Uninstall.exe", kProduct);
  EXPECT_FALSE(fs::exists(dir64));
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(name32), "InstallationDir"), std::nullopt);
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), std::nullopt);
}

// Extraction copies the payload tree as it is, both builds included, into the starting folder. It
// registers and installs nothing.
TEST_F(WizsetupTest, ExtractModeCopiesThePayloadIntoTheCurrentFolder) {
  const std::string here = Path("unpacked");
  fs::create_directories(here);
  const RunResult run = RunSetup({"-x"}, RunOptions::InFolder(here));
  EXPECT_TRUE(run.errLines.empty());
  EXPECT_EQ(FilesBelow(here), (Lines{"Files/App/example.jpg",
                                     "Files/App32/Ampliora Zovadiz 7.exe",
                                     "Files/App64/Ampliora Zovadiz 7.exe"}));
  EXPECT_EQ(ReadFile(here + "/Files/App/example.jpg"),
            ReadFile(PAYLOAD_CONTENT "/Files/App/example.jpg"));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, UninstallKey()));
  EXPECT_FALSE(fs::exists(DefaultInstallDir()));
}

TEST_F(WizsetupTest, HelpShowsTheUsageAndDoesNothingElse) {
  const RunResult run = RunSetup({"--help"});
  // The usage may appear on either output, so both are searched together.
  const std::string text = ::testing::PrintToString(run.errLines) + run.out;
  for (const char* expected : {"--silent", "Start in silent installation mode", "--installdir",
                               "--no-programgroup", "Only extract files to the current dir"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  EXPECT_FALSE(fs::exists(DefaultInstallDir()));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, UninstallKey()));
}

TEST_F(WizsetupTest, RejectedCommandLineShowsTheUsageAndInstallsNothing) {
  // An unknown switch stops the run with the usage, even together with --silent.
  const RunResult run = RunSetup({"--silent", "--no-such-switch"});
  const std::string text = ::testing::PrintToString(run.errLines) + run.out;
  EXPECT_NE(text.find("--installdir"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(DefaultInstallDir()));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, UninstallKey()));
}

TEST_F(WizsetupTest, WizardRunsWithoutADisplaySayHowToGoOn) {
  ASSERT_EQ(RunSetup({"--silent"}).errLines, kFreshLines);
  const std::string dir = DefaultInstallDir();
  // Three runs that would need the wizard: the setup program with no arguments, the same with an
  // unknown switch, and the installed uninstaller without --silent.
  const std::vector<std::pair<std::string, Lines>> runs = {
      {Wizsetup(), {}}, {Wizsetup(), {"--no-such-switch"}}, {dir + "/Uninstall.exe", {}}};
  for (const auto& [program, args] : runs) {
    const RunResult run = RunProgram(program, args);
    EXPECT_EQ(run.exitCode, 255);
    ASSERT_FALSE(run.errLines.empty()) << program;
    // With no display, each run ends with 255 and a last error line that mentions --silent.
    EXPECT_NE(run.errLines.back().find("--silent"), std::string::npos) << run.errLines.back();
  }
  // Nothing was changed: the installation stands as it was.
  EXPECT_EQ(FilesBelow(dir),
            (Lines{"Ampliora Zovadiz 7.exe", "Uninstall.exe", "Uninstall.log", "example.jpg"}));
  EXPECT_TRUE(KeyExists(Root::CurrentUser, UninstallKey()));
  EXPECT_TRUE(FilesBelow(plat::GetFolder(plat::Folder::Temp)).empty());
}

TEST_F(WizsetupTest, RelativeInstallDirIsTakenFromTheStartingFolder) {
  const std::string start = Path("start");
  fs::create_directories(start);
  // A relative --installdir is resolved against the folder the setup was started in.
  ASSERT_EQ(RunSetup({"--silent", "--installdir", "rel/AZ7"}, RunOptions::InFolder(start)).errLines,
            kFreshLines);
  // The folder stored in the registry is the resolved full path, not the relative one given.
  const std::string dir = start + "/rel/AZ7";
  EXPECT_TRUE(FileExists(ProductProgram(dir)));
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), dir);
}

// One way of answering the questions a failed copy raises; every case must end with exit code 3.
struct CopyErrorCase {
  const char* name;
  const char* answers;   // the scripted answers; the rest take the safe answer
  std::size_t questions;  // how many boxes the run shows before it ends
};

void PrintTo(const CopyErrorCase& c, std::ostream* os) { *os << c.name; }

class CopyErrorTest : public WizsetupTest, public ::testing::WithParamInterface<CopyErrorCase> {};

TEST_P(CopyErrorTest, CancelConfirmedEndsTheRunWithExitCode3) {
  // A folder where the picture should go: no copy can ever succeed, whoever runs the test.
  const std::string dir = DefaultInstallDir();
  fs::create_directories(dir + "/example.jpg");
  // The message boxes record each question and the answer given in this file, one line per box.
  const std::string log = Path("questions.log");

  // The constructor cleared these variables, so only this run sees them. The answers are used in
  // the order given.
  const RunResult run = RunSetup(
      {"--silent"}, RunOptions::WithEnv({{"PLAT_MSGBOX_ANSWERS", GetParam().answers},
                                         {"PLAT_MSGBOX_LOG", log}}));
  EXPECT_EQ(run.exitCode, 3);
  // The progress so far, then why the run ended.
  ASSERT_GE(run.errLines.size(), 3u);
  EXPECT_EQ(Lines(run.errLines.begin(), run.errLines.begin() + 2),
            (Lines{kFreshLines[0], kFreshLines[1]}));
  EXPECT_NE(run.errLines[2].find(dir + "/example.jpg"), std::string::npos) << run.errLines[2];

  std::vector<std::string> questions;
  std::istringstream in(ReadFile(log));
  for (std::string line; std::getline(in, line);) questions.push_back(line);
  ASSERT_EQ(questions.size(), GetParam().questions) << ReadFile(log);
  EXPECT_NE(questions[0].find(dir + "/example.jpg"), std::string::npos) << questions[0];
  // The first box is the copy error, answered cancel; the last answer given is yes.
  EXPECT_NE(questions[0].find("| cancel"), std::string::npos) << questions[0];
  EXPECT_NE(questions.back().find("| yes"), std::string::npos) << questions.back();
  // Nothing was registered or recorded, the log never reached the installation folder, and
  // the working log is gone too.
  EXPECT_FALSE(KeyExists(Root::CurrentUser, UninstallKey()));
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), std::nullopt);
  EXPECT_FALSE(FileExists(dir + "/Uninstall.log"));
  EXPECT_TRUE(fs::is_empty(plat::GetFolder(plat::Folder::Temp)))
      << ::testing::PrintToString(FilesBelow(plat::GetFolder(plat::Folder::Temp)));
}

// With no script, two boxes are shown: the first is answered cancel and the last yes, so those are
// the safe answers. With "cancel,no", four boxes are shown before the run ends, and the ones after
// the script take the safe answers.
INSTANTIATE_TEST_SUITE_P(
    Answers, CopyErrorTest,
    ::testing::Values(CopyErrorCase{"NobodyToAsk", "", 2},
                      CopyErrorCase{"CancelYes", "cancel,yes", 2},
                      CopyErrorCase{"CancelNoThenSafe", "cancel,no", 4}),
    [](const auto& param) { return std::string(param.param.name); });

// Why a desktop icon or program group name is refused, as the setup program says it in English.
constexpr char kBadIconName[] =
    "The desktop icon cannot be named '%s': a name may not contain '/' nor be '.' or '..'.";
constexpr char kBadGroupName[] =
    "The program group cannot be named '%s': a name may not contain '/' nor parts that are '.' "
    "or '..' (separate parts with '\\').";

// A stored language setting and the column of its translations in the string table.
struct ChineseSetting {
  const char* code;  // the stored language setting
  int index;         // its column in the string table
};
constexpr ChineseSetting kSimplified{"zh_CN", 3};
constexpr ChineseSetting kTraditional{"zh_TW", 4};

struct BadNameCase {
  const char* name;
  Lines args;
  const char* named;   // what the message quotes
  const char* reason;  // the English message
  // Cases that give no language use the simplified setting.
  ChineseSetting language = kSimplified;
};

void PrintTo(const BadNameCase& c, std::ostream* os) { *os << c.name; }

class BadShortcutNameTest : public WizsetupTest,
                            public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(BadShortcutNameTest, IsRefusedOnStandardErrorBeforeAnythingIsInstalled) {
  const BadNameCase& c = GetParam();
  // The language is stored under the common settings key before the run, so the setup finds it at
  // start-up.
  ASSERT_TRUE(plat::testing::WriteString(Root::CurrentUser, "Software\\Quillmark\\Common",
                                         "Language", c.language.code));
  Lines args = {"--silent"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult run = RunSetup(args);
  EXPECT_EQ(run.exitCode, 255);
  // Exactly two lines: the first progress line and the refusal. The run stops before the second
  // phase.
  ASSERT_EQ(run.errLines.size(), 2u) << ::testing::PrintToString(run.errLines);
  EXPECT_EQ(run.errLines[0], kFreshLines[0]);
  // Said in the language of the setting.
  const std::string reason = scTesting::TableTranslation(c.reason, c.language.index);
  EXPECT_NE(reason, c.reason) << "no translation";
  // The expected line is the translated text with the refused name put in for %s.
  EXPECT_EQ(run.errLines[1],
            wxString::Format(wxString::FromUTF8(reason), wxString::FromUTF8(c.named)).utf8_string());
  EXPECT_FALSE(fs::exists(DefaultInstallDir()));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, UninstallKey()));
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), std::nullopt);
  EXPECT_TRUE(FilesBelow(plat::GetFolder(plat::Folder::Desktop)).empty());
  EXPECT_TRUE(FilesBelow(plat::GetFolder(plat::Folder::Programs)).empty());
  EXPECT_TRUE(fs::is_empty(plat::GetFolder(plat::Folder::Temp)));
}

// ProgramGroupClimbsOut contains no slash. It is refused for its .. parts, which backslashes
// separate.
INSTANTIATE_TEST_SUITE_P(
    Names, BadShortcutNameTest,
    ::testing::Values(
        BadNameCase{"SlashInDesktopLink", {"--desktoplink", "AZ/Viewer"}, "AZ/Viewer",
                    kBadIconName},
        BadNameCase{"DotDotDesktopLink", {"--desktoplink", ".."}, "..", kBadIconName},
        BadNameCase{"SlashInProgramGroup", {"--programgroup", "Quillmark/Imaging"},
                    "Quillmark/Imaging", kBadGroupName},
        BadNameCase{"ProgramGroupClimbsOut", {"--programgroup", "..\\..\\Elsewhere"},
                    "..\\..\\Elsewhere", kBadGroupName},
        BadNameCase{"SlashInDesktopLinkTraditional", {"--desktoplink", "AZ/Viewer"}, "AZ/Viewer",
                    kBadIconName, kTraditional},
        BadNameCase{"SlashInProgramGroupTraditional", {"--programgroup", "Quillmark/Imaging"},
                    "Quillmark/Imaging", kBadGroupName, kTraditional}),
    [](const auto& param) { return std::string(param.param.name); });

// A folder that the setup cannot install into, below the sandbox `root`.
struct SpoiledFolder {
  std::string dir;      // empty: the case cannot be set up here
  std::string created;  // the outermost folder that the run makes on its way to `dir`
  std::unique_ptr<SmallFileSystem> mounted;  // a file system mounted for the case
};

// `spoil` prepares the bad folder in the sandbox root before the run.
struct FailedRunCase {
  const char* name;
  std::function<SpoiledFolder(const std::string& root)> spoil;
};

void PrintTo(const FailedRunCase& c, std::ostream* os) { *os << c.name; }

class FailedSilentRunTest : public WizsetupTest,
                            public ::testing::WithParamInterface<FailedRunCase> {
 protected:
  // Kept in the fixture so that a mounted file system stays mounted until the test ends.
  SpoiledFolder spoiled_;
};

TEST_P(FailedSilentRunTest, SaysWhyLeavesNothingAndRecordsNoFolder) {
  spoiled_ = GetParam().spoil(sandbox_.root());
  const std::string dir = spoiled_.dir;
  // An empty folder means the case could not be prepared here, so the test is skipped rather than
  // failed.
  if (dir.empty()) GTEST_SKIP() << "this case cannot be set up here";
  const RunResult run = RunSetup({"--silent", "--installdir", dir});
  EXPECT_EQ(run.exitCode, 3);
  ASSERT_GE(run.errLines.size(), 3u) << ::testing::PrintToString(run.errLines);
  EXPECT_EQ(Lines(run.errLines.begin(), run.errLines.begin() + 2),
            (Lines{kFreshLines[0], kFreshLines[1]}));
  const std::string reason = ::testing::PrintToString(run.errLines);
  // Some error line must name the folder, whatever its wording.
  EXPECT_NE(reason.find(dir), std::string::npos) << reason;

  // No folder recorded, no entry, no working log, no folder that the run made and left empty.
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), std::nullopt);
  EXPECT_FALSE(KeyExists(Root::CurrentUser, UninstallKey()));
  EXPECT_TRUE(fs::is_empty(plat::GetFolder(plat::Folder::Temp)));
  // Folders the failed run made on its way to `dir` must be gone again.
  EXPECT_FALSE(fs::exists(spoiled_.created));

  // The next default run is a fresh installation into the default folder.
  EXPECT_EQ(RunSetup({"--silent"}).errLines, kFreshLines);
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), DefaultInstallDir());
}

// A plain file stands where a folder of the path must be, so the folders below it cannot be made.
SpoiledFolder FileInTheWay(const std::string& root) {
  std::ofstream(root + "/plain-file") << "x";
  return {root + "/plain-file/inside/AZ7", root + "/plain-file/inside", nullptr};
}

SpoiledFolder NameTooLong(const std::string& root) {
  // A last path part of 300 characters, more than the 255 bytes that common Linux file systems
  // allow for one name.
  return {root + "/inside/" + std::string(300, 'n'), root + "/inside", nullptr};
}

// Root writes anywhere it may: a read-only file system stands in for a folder it may not write.
SpoiledFolder UnwritableFolder(const std::string& root) {
  const std::string locked = root + "/locked";
  fs::create_directories(locked);
  // A user other than root is kept out by the permissions alone: read and enter, but not write.
  if (::geteuid() != 0) {
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    return {locked + "/inside/AZ7", locked + "/inside", nullptr};
  }
  // As root, a file system of 64 << 10 = 65536 bytes is mounted read-only over the folder.
  auto mounted = std::make_unique<SmallFileSystem>(locked, 64 << 10, true);
  // When mounting fails, the empty result makes the test skip.
  if (!mounted->mounted()) return {};
  return {locked + "/inside/AZ7", locked + "/inside", std::move(mounted)};
}

// The sum of the sizes of all files below `folder`.
std::uintmax_t BytesBelow(const std::string& folder) {
  std::uintmax_t total = 0;
  for (const std::string& file : FilesBelow(folder)) total += FileSize(folder + "/" + file);
  return total;
}

TEST_F(WizsetupTest, FullDiskLeavesNoInstallationThatCannotBeRemoved) {
  // Room for the product's files but not for the uninstaller.
  const std::string unpacked = Path("unpacked");
  fs::create_directories(unpacked);
  // The payload is extracted first, only to measure what the 64-bit installation copies.
  ASSERT_TRUE(RunSetup({"-x"}, RunOptions::InFolder(unpacked)).errLines.empty());
  const std::uintmax_t product =
      BytesBelow(unpacked + "/Files/App") + BytesBelow(unpacked + "/Files/App64");
  // The room is the product's files plus 64 KiB plus half the size of the uninstaller, which is a
  // copy of the setup program. For example, 10 MB of product and a 4 MB setup give 10 MB + 64 KiB
  // + 2 MB.
  const std::uintmax_t room = product + (64 << 10) + FileSize(Wizsetup()) / 2;
  // The room must stay below what a full installation needs. That holds while 64 KiB is less than
  // half the setup program.
  ASSERT_LT(room, product + FileSize(Wizsetup()));
  const std::string small = Path("small");
  SmallFileSystem disk(small, room);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";

  const std::string dir = small + "/AZ7";
  const RunResult run = RunSetup({"--silent", "--installdir", dir});
  // This run ends with 255, not with the 3 of a cancelled copy.
  EXPECT_EQ(run.exitCode, 255);
  // It says why and does not claim to have finished.
  ASSERT_GE(run.errLines.size(), 3u);
  EXPECT_EQ(Lines(run.errLines.begin(), run.errLines.begin() + 2),
            (Lines{kFreshLines[0], kFreshLines[1]}));
  const std::string said = ::testing::PrintToString(run.errLines);
  // The error names the uninstaller's path, the file that did not fit.
  EXPECT_NE(said.find(dir + "/Uninstall.exe"), std::string::npos) << said;
  // The line of the last phase must not appear anywhere.
  EXPECT_EQ(said.find(kFreshLines[2]), std::string::npos) << said;

  // Nothing points at an installation that nothing could remove, and none is left behind.
  EXPECT_FALSE(KeyExists(Root::CurrentUser, UninstallKey()));
  EXPECT_EQ(ReadString(Root::CurrentUser, ProductKey(), "InstallationDir"), std::nullopt);
  // The small file system must end up empty, so the product files copied before the failure are
  // gone again.
  EXPECT_TRUE(fs::is_empty(small)) << ::testing::PrintToString(FilesBelow(small));
  EXPECT_FALSE(FileExists(LinkFile(plat::Folder::Desktop, kProduct)));
  EXPECT_TRUE(fs::is_empty(plat::GetFolder(plat::Folder::Temp)));
}

// Each case spoils the install folder in its own way. Every one must fail with exit code 3 and
// leave the next default run free to install fresh.
INSTANTIATE_TEST_SUITE_P(
    Folders, FailedSilentRunTest,
    ::testing::Values(FailedRunCase{"FileInTheWay", FileInTheWay},
                      FailedRunCase{"NameTooLong", NameTooLong},
                      FailedRunCase{"Unwritable", UnwritableFolder}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace e2e
