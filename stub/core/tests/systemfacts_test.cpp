/*
 * Tests how system facts become report text. It covers OS and release names from a Windows
 * version, the architecture name from a machine string, a flag list of minimum-requirement
 * failures, and a browser major version parsed from text. It also checks facts read from a
 * sandboxed registry and their defaults when absent. A Linux host maps to a version that is
 * reported as the current release.
 */
#include "stub/core/systemfacts.h"

#include <gtest/gtest.h>

#include "sandbox.h"
#include "stub/core/registry.h"

namespace stubframework::utils {
namespace {

namespace reg = plat::reg;

// Builds a version with build 0, a workstation and no amd64 unless told otherwise.
WindowsVersion Version(int major, int minor, int build = 0, bool workstation = true,
                       bool amd64 = false) {
  return {major, minor, build, workstation, amd64};
}

TEST(SystemFacts, OsName) {
  const struct {
    WindowsVersion version;
    const char* name;
  } cases[] = {
      {Version(5, 1), "Windows XP"},
      {Version(5, 2, 0, true, true), "Windows XP"},
      {Version(5, 2, 0, true, false), "Other"},
      {Version(5, 2, 0, false, true), "Other"},
      {Version(6, 0), "Windows Vista"},
      {Version(6, 1), "Windows 7"},
      {Version(6, 2), "Windows 8"},
      {Version(6, 3), "Windows 8"},
      {Version(6, 4), "Windows 10"},
      {Version(10, 0), "Windows 10"},
      {Version(6, 1, 7601, false), "Other"},
      {Version(6, 5), "Other"},
      {Version(11, 0), "Other"},
  };
  // 5.2 counts as XP only on a 64-bit workstation. A server edition of a named version, or a
  // version outside the table such as 6.5 or 11.0, gives Other. 6.3 still reads as Windows 8, and
  // 6.4 reads as Windows 10.
  for (const auto& c : cases) {
    EXPECT_EQ(OsNameFor(c.version), c.name) << c.version.major << "." << c.version.minor;
  }
}

TEST(SystemFacts, ReleaseName) {
  const struct {
    WindowsVersion version;
    const char* name;
  } cases[] = {
      {Version(6, 1, 7600), "7"}, {Version(6, 1, 7601), "7.1"}, {Version(6, 2), "8"},
      {Version(6, 3), "8.1"},     {Version(10, 0), "10"},       {Version(6, 0), "10"},
  };
  // 6.1 with build 7601 gives "7.1" and with 7600 gives "7", while 6.3 gives "8.1". A version
  // without its own release name, like 6.0, falls back to "10".
  for (const auto& c : cases) EXPECT_EQ(ReleaseNameFor(c.version), c.name);
}

TEST(SystemFacts, ThisSystemCountsAsTheCurrentRelease) {
  plat::OsFacts facts;
  facts.kernel = "Linux";
  facts.major = 6;
  facts.minor = 1;
  facts.machine = "x86_64";
  // Kernel 6.1 is not treated as Windows 6.1; the Linux host reads as Windows 10, and x86_64 sets
  // amd64.
  const WindowsVersion version = WindowsVersionOf(facts);
  EXPECT_EQ(OsNameFor(version), "Windows 10");
  EXPECT_EQ(ReleaseNameFor(version), "10");
  EXPECT_TRUE(version.amd64);
}

TEST(SystemFacts, Architecture) {
  // Only x86_64 and ia64 give x64; any other machine, aarch64 included, counts as x86.
  EXPECT_EQ(ArchitectureForMachine("x86_64"), "x64");
  EXPECT_EQ(ArchitectureForMachine("ia64"), "x64");
  EXPECT_EQ(ArchitectureForMachine("i686"), "x86");
  EXPECT_EQ(ArchitectureForMachine("aarch64"), "x86");
}

TEST(SystemFacts, MinimumSystemText) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const struct {
    MinimumSystemFacts facts;
    const char* text;
  } cases[] = {
      {{1920, 8192 * kMiB, 11, "10"}, ""},
      {{1150, 8192 * kMiB, 11, "10"}, "LOWRES"},
      {{1200, 1999 * kMiB, 11, "10"}, "|LOWMEM"},
      {{1920, 2000 * kMiB, 10, "8"}, "|IELT11|WIN8"},
      {{800, 1024 * kMiB, 9, "8"}, "LOWRES|LOWMEM|IELT11|WIN8"},
  };
  // Flags join with "|", and every flag after LOWRES carries its own leading "|" even when LOWRES
  // is absent, so "|LOWMEM" can stand first. The cases show that 2000 MiB is enough but 1999 is
  // low, major 10 adds IELT11, and release "8" adds WIN8.
  for (const auto& c : cases) EXPECT_EQ(MinimumSystemTextFor(c.facts), c.text);
  EXPECT_FALSE(IsLowResolution(1150));
  // The low-resolution cutoff falls between 1099 and 1150.
  EXPECT_TRUE(IsLowResolution(1099));
}

TEST(SystemFacts, InternetExplorerMajorFromText) {
  EXPECT_EQ(InternetExplorerMajorFrom("11.0.9600.18738"), 11);
  EXPECT_EQ(InternetExplorerMajorFrom("8"), 8);
  EXPECT_EQ(InternetExplorerMajorFrom(""), 9);
  // The digits before the first dot give the major. Empty or non-numeric text falls back to 9.
  EXPECT_EQ(InternetExplorerMajorFrom("abc.1"), 9);
}

class RegistryFacts : public ::testing::Test {
 protected:
  plat::testing::Sandbox sandbox_;
};

TEST_F(RegistryFacts, MissingWindowsFactsFallBack) {
  // With nothing stored, the browser is "Other", the major is 9, and both checks and the removal
  // return false.
  EXPECT_EQ(DefaultBrowser(), "Other");
  EXPECT_EQ(InternetExplorerMajorVersion(), 9);
  EXPECT_FALSE(HasDotNet46());
  EXPECT_FALSE(IsRebootPending());
  EXPECT_FALSE(RemoveRebootKey());
}

TEST_F(RegistryFacts, FactsKeptInTheRegistry) {
  WriteRegValue("HKCU\\Software\\Clients\\StartMenuInternet", "", "firefox.desktop", true);
  EXPECT_EQ(DefaultBrowser(), "firefox.desktop");

  const char* ie = "HKLM\\SOFTWARE\\Microsoft\\Internet Explorer";
  WriteRegValue(ie, "Version", "9.11.9600", true);
  // Version alone gives 9 from its leading number. Once svcVersion exists it takes precedence and
  // gives 11.
  EXPECT_EQ(InternetExplorerMajorVersion(), 9);
  WriteRegValue(ie, "svcVersion", "11.0.9600", true);
  EXPECT_EQ(InternetExplorerMajorVersion(), 11);

  reg::Key net;
  ASSERT_EQ(reg::Key::Create(reg::Root::LocalMachine,
                             "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Client",
                             reg::Access::Write, reg::View::Bits64, net),
            reg::kSuccess);
  net.SetValue("Release", reg::Value::Dword(393294));
  EXPECT_FALSE(HasDotNet46());
  net.SetValue("Release", reg::Value::Dword(393295));
  // 393294 fails and 393295 passes, so 393295 is the lowest Release value accepted.
  EXPECT_TRUE(HasDotNet46());
}

TEST_F(RegistryFacts, RebootPendingAndItsRemoval) {
  const char* setup = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\Figmora\\20.0\\Setup";
  WriteRegValue(setup, "RebootPending", "1", true);
  EXPECT_TRUE(IsRebootPending());
  EXPECT_TRUE(RemoveRebootKey());
  EXPECT_FALSE(IsRebootPending());
  // Removal succeeds once; the second call finds no reboot flag and returns false.
  EXPECT_FALSE(RemoveRebootKey());
}

}  // namespace
}  // namespace stubframework::utils
