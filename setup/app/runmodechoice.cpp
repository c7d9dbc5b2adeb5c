/*
 * Decides, from the executable's base name, the arguments and a few platform facts, how the setup
 * will run. siChooseRunMode maps the name to a run mode. siRunNeedsNoWindow and siRunShowsNoWindow
 * reuse that mapping with the product name to tell, before the toolkit starts, whether any window
 * will be shown. The test-version and operating-system checks stand on their own.
 */
#include "setup/app/runmodechoice.h"

#include <plat/ascii.h>
#include <wx/filename.h>

#include "plat/sysinfo.h"
#include "setup/program/productidentity.h"
#include "shared/app/qmapp.h"

wxString siExecutableBaseName(const wxString& path) { return wxFileName(path).GetName(); }

bool siIsTemporaryUninstallerName(const wxString& exeName) {
  return plat::ascii::StartsWithIgnoringCase(exeName.utf8_string(), "UninstallTemp");
}

bool siIsSilentUninstallerName(const wxString& exeName) { return exeName.EndsWith("-s"); }

siRunMode siChooseRunMode(const wxString& exeName, const wxString& appName,
                          bool hasEarlierInstallation) {
  // "Uninstall" and "UninstallTemp..." give rmUninstall. "UninstallUpdate" contains "update" and
  // is no temporary name, so it goes on to the next test.
  if (plat::ascii::StartsWithIgnoringCase(exeName.utf8_string(), "Uninstall") &&
      (!exeName.Lower().Contains("update") || siIsTemporaryUninstallerName(exeName)))
    return rmUninstall;
  // Reached only by names that are not plain uninstallers. The exact name "<appName> Setup",
  // compared without case, never counts as an update removal.
  if (!exeName.IsSameAs(appName + " Setup", false) &&
      plat::ascii::StartsWithIgnoringCase(exeName.utf8_string(), "UninstallUpdate"))
    return rmUpdateRemoval;
  return hasEarlierInstallation ? rmUpdate : rmInstall;
}

bool siRunNeedsNoWindow(const wxString& exeName, const std::vector<wxString>& args) {
  // Passing false for the earlier installation only chooses between rmInstall and rmUpdate, which
  // these checks do not look at.
  if (siChooseRunMode(exeName, siProductName, false) == rmUpdateRemoval) return true;
  if (siIsSilentUninstallerName(exeName) &&
      siChooseRunMode(exeName, siProductName, false) == rmUninstall)
    return true;
  for (const wxString& arg : args) {
    // Arguments must match exactly, case included; "--Silent" or "-s=1" do not count.
    for (const char* windowless : {"-s", "--silent", "-x", "--extract", "-?", "--help"}) {
      if (arg == windowless) return true;
    }
  }
  return false;
}

bool siRunShowsNoWindow(const wxString& exeName, const std::vector<wxString>& args) {
  return siRunNeedsNoWindow(exeName, args) || !qmDisplayAvailable();
}

bool siIsTestVersion(const wxString& version) {
  if (version.empty()) return false;
  const wxUniChar last = version.Last();
  return last >= '0' && last <= '9' && (last.GetValue() - '0') % 2 == 1;
}

bool siIsSupportedOs(bool ntFamily, int major, int minor) {
  // For example, (true, 5, 0) is refused, while (true, 5, 1) and (true, 6, 0) pass. A false family
  // always fails.
  return ntFamily && !(major == 5 && minor == 0);
}

bool siIsThisOsSupported() {
  // The check refuses the Windows 9x family and Windows 2000. The platform's facts describe a
  // system of the NT lineage whose kernel version numbers are not Windows version numbers, so
  // only the family is taken from them; a Linux kernel 5.0 is no Windows 2000.
  const plat::OsFacts facts = plat::GetOsFacts();
  // Any non-empty kernel string counts as the NT family. The version passed is 0.0, which never
  // equals the refused 5.0.
  const bool ntFamily = !facts.kernel.empty();
  return siIsSupportedOs(ntFamily, 0, 0);
}
