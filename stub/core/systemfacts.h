// Facts about the system for analytics and the pages' checks, and the product checks built on
// them. The version rules are Windows' own; the running system supplies the closest facts.
// Nothing is cached; any thread may call these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plat/sysinfo.h"

namespace stubframework::utils {

struct WindowsVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
  bool workstation = true;
  bool amd64 = false;  // the native processor is AMD64
};

// The version the rules below see for the running system.
WindowsVersion WindowsVersionOf(const plat::OsFacts& facts);
WindowsVersion CurrentWindowsVersion();

// "Windows XP", "Windows Vista", "Windows 7", "Windows 8", "Windows 10" or "Other".
std::string OsNameFor(const WindowsVersion& version);
std::string OsName();

// "x64" for AMD64 and IA64 processors, else "x86".
std::string ArchitectureForMachine(std::string_view machine);
std::string Architecture();

// The release as the pages name it: "7", "7.1", "8", "8.1" or "10".
std::string ReleaseNameFor(const WindowsVersion& version);
std::string ReleaseName();

// "major.minor".
std::string OsVersionText();

// The default value of the StartMenuInternet client key, or "Other".
std::string DefaultBrowser();

// The user's nation as a decimal geo id.
std::string Country();

// The major version of a version text ("11.0.9600" gives 11); 9 when it has none.
int InternetExplorerMajorFrom(std::string_view versionText);
int InternetExplorerMajorVersion();

// Product checks behind the script methods.
bool HasDotNet46();
bool IsWindows7WithoutServicePack();
bool IsInternetExplorer8OrOlder();
bool IsLowResolution(int screenWidth);
bool IsLowResolution();
bool IsRebootPending();
bool RemoveRebootKey();

struct MinimumSystemFacts {
  int screenWidth = 0;
  std::uint64_t physicalMemoryBytes = 0;
  int internetExplorerMajor = 9;
  std::string releaseName;
};

// "LOWRES", "|LOWMEM", "|IELT11", "|WIN8" for each shortcoming, in this order.
std::string MinimumSystemTextFor(const MinimumSystemFacts& facts);
std::string MinimumSystemText();

}  // namespace stubframework::utils
