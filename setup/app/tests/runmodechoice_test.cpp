/*
 * Checks how the setup program picks its run mode and reads the facts it needs at start-up.
 * siChooseRunMode is tested against a table of executable base names, each with and without a
 * recorded installation. Other tests cover the name tests for the uninstaller copies, cutting a
 * path down to its base name, spotting test versions, the operating-system check, and telling
 * whether a run needs any window before the toolkit starts.
 */
#include "setup/app/runmodechoice.h"

#include <gtest/gtest.h>

namespace {

// Application name passed to siChooseRunMode, so "Ampliora Zovadiz 7 Setup" counts as a setup
// name.
constexpr char kApp[] = "Ampliora Zovadiz 7";

// One table row: executable base name, whether an installation is recorded, and the mode expected.
struct ModeCase {
  const char* exeName;
  bool recorded;
  siRunMode expected;
};

TEST(RunModeChoice, FollowsTheExecutableNameAndTheRecordedInstallation) {
  // Setup names give rmInstall without a record and rmUpdate with one. Names starting with
  // "uninstall" in any case give rmUninstall whatever the record says, unless they start with
  // "uninstallupdate", which gives rmUpdateRemoval. "Uninstaller update" and "MyUninstall" fall
  // back to the setup rule.
  const ModeCase cases[] = {
      {"Ampliora Zovadiz 7 Setup", false, rmInstall},
      {"Ampliora Zovadiz 7 Setup", true, rmUpdate},
      {"wizsetup", false, rmInstall},
      {"wizsetup", true, rmUpdate},
      {"Uninstall", false, rmUninstall},
      {"uninstall (64-bit)", true, rmUninstall},
      {"UninstallTemp-s", true, rmUninstall},
      {"UninstallTempUpdate", true, rmUninstall},
      {"UninstallUpdate", true, rmUpdateRemoval},
      {"UNINSTALLUPDATE (32-bit)", false, rmUpdateRemoval},
      {"Uninstaller update", true, rmUpdate},
      {"MyUninstall", false, rmInstall},
  };
  for (const ModeCase& c : cases) {
    // The streamed name and flag identify which row failed.
    EXPECT_EQ(siChooseRunMode(c.exeName, kApp, c.recorded), c.expected)
        << c.exeName << (c.recorded ? " (recorded)" : "");
  }
}

// The temporary-copy test ignores case, but the silent test needs a lowercase "-s" ending.
TEST(RunModeChoice, NamesOfTheUninstallerCopies) {
  EXPECT_TRUE(siIsTemporaryUninstallerName("UninstallTemp-s"));
  EXPECT_TRUE(siIsTemporaryUninstallerName("uninstalltemp (32-bit)"));
  EXPECT_FALSE(siIsTemporaryUninstallerName("Uninstall"));
  EXPECT_TRUE(siIsSilentUninstallerName("UninstallTemp-s"));
  EXPECT_FALSE(siIsSilentUninstallerName("UninstallTemp-S"));
  EXPECT_FALSE(siIsSilentUninstallerName("UninstallTemp"));
}

TEST(RunModeChoice, ExecutableBaseNameDropsFolderAndExtension) {
  EXPECT_EQ(siExecutableBaseName("/opt/Ampliora Zovadiz 7/Uninstall (32-bit).exe"),
            "Uninstall (32-bit)");
  EXPECT_EQ(siExecutableBaseName("/tmp/build/bin/wizsetup"), "wizsetup");
}

TEST(StartUpFacts, TestVersionsEndInAnOddDigit) {
  EXPECT_TRUE(siIsTestVersion("7.1.1"));
  EXPECT_TRUE(siIsTestVersion("7.1.3"));
  EXPECT_FALSE(siIsTestVersion("7.1.0"));
  EXPECT_FALSE(siIsTestVersion("7.1.8"));
  // "7.1b" and "" fail because the last character is not an odd digit.
  EXPECT_FALSE(siIsTestVersion("7.1b"));
  EXPECT_FALSE(siIsTestVersion(""));
}

TEST(StartUpFacts, OperatingSystemCheckRefusesWindows2000AndThe9xFamily) {
  EXPECT_TRUE(siIsSupportedOs(true, 5, 1));
  EXPECT_TRUE(siIsSupportedOs(true, 6, 1));
  EXPECT_TRUE(siIsSupportedOs(true, 4, 0));
  EXPECT_FALSE(siIsSupportedOs(true, 5, 0));
  EXPECT_FALSE(siIsSupportedOs(false, 4, 10));
  // Expected to pass on the machine running the tests.
  EXPECT_TRUE(siIsThisOsSupported());
}

TEST(StartUpFacts, RunsWithoutWindowsAreKnownBeforeTheToolkitStarts) {
  using Args = std::vector<wxString>;
  EXPECT_TRUE(siRunNeedsNoWindow("wizsetup", Args{"--silent"}));
  EXPECT_TRUE(siRunNeedsNoWindow("wizsetup", Args{"--installdir", "/x", "-s"}));
  EXPECT_TRUE(siRunNeedsNoWindow("wizsetup", Args{"-x"}));
  EXPECT_TRUE(siRunNeedsNoWindow("wizsetup", Args{"--help"}));
  EXPECT_TRUE(siRunNeedsNoWindow("UninstallUpdate", Args{}));
  EXPECT_TRUE(siRunNeedsNoWindow("UninstallTemp-s", Args{}));
  EXPECT_FALSE(siRunNeedsNoWindow("wizsetup", Args{}));
  EXPECT_FALSE(siRunNeedsNoWindow("Uninstall", Args{}));
  // "-s-folder" is only the value of --installdir, and "wizsetup-s" is not a silent uninstaller
  // name, so a window is needed.
  EXPECT_FALSE(siRunNeedsNoWindow("wizsetup-s", Args{"--installdir", "-s-folder"}));
}

}  // namespace
