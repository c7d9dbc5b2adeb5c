// The choice of the run mode from the name under which the program was started, and the other
// facts of the start-up that depend on names and versions only.
#pragma once

#include <vector>

#include <wx/string.h>

#include "setup/program/runmode.h"

// The file name of `path` without folder and extension ("Uninstall (64-bit)").
wxString siExecutableBaseName(const wxString& path);

// The mode for an executable named `exeName` (no folder, no extension) of the application
// `appName`, with or without a recorded earlier installation.
siRunMode siChooseRunMode(const wxString& exeName, const wxString& appName,
                          bool hasEarlierInstallation);

// The temporary copy of the uninstaller: the name begins with "UninstallTemp".
bool siIsTemporaryUninstallerName(const wxString& exeName);
// A copy made for a silent uninstallation: the name ends in "-s".
bool siIsSilentUninstallerName(const wxString& exeName);

// A test version ends in an odd decimal digit ("7.1.1"); "7.1.0" and "7.1b" are not.
bool siIsTestVersion(const wxString& version);

// Whether the run needs no window at all, judged from the arguments and the executable's name
// before the toolkit starts: silent runs, extraction, the usage text, silent uninstallers and
// update removals.
bool siRunNeedsNoWindow(const wxString& exeName, const std::vector<wxString>& args);
// Whether the run will show no window: it needs none, or there is no display to show one on.
bool siRunShowsNoWindow(const wxString& exeName, const std::vector<wxString>& args);

// The operating-system check: the NT family, but not version 5.0.
bool siIsSupportedOs(bool ntFamily, int major, int minor);
// The check for the system this program runs on.
bool siIsThisOsSupported();
