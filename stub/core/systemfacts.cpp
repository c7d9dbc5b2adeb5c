/*
 * Derives facts about the running system from the platform's OS facts, the registry and the
 * screen, and builds the product checks on them. Most facts come as a pair: a ...For function that
 * applies the rules to given values, and a wrapper that gathers the current values and passes them
 * in, so the rules can be tested with any input. WindowsVersionOf is where other kernels are
 * mapped onto a Windows version, and OsNameFor, ReleaseNameFor and the checks built on them all
 * start from its result. Every call reads afresh.
 */
#include "stub/core/systemfacts.h"

#include <charconv>

#include "plat/registry.h"
#include "plat/screen.h"
#include "stub/core/registry.h"

namespace stubframework::utils {

namespace reg = plat::reg;

namespace {

// Relative to the current user's root: IsRebootPending prefixes it with HKEY_CURRENT_USER, and
// RemoveRebootKey opens it under Root::CurrentUser.
constexpr std::string_view kRebootKeyPath = "SOFTWARE\\Tessaly\\Figmora\\20.0\\Setup";
constexpr std::string_view kRebootPendingValue = "RebootPending";
// Two width thresholds: IsLowResolution uses 1100 and MinimumSystemTextFor uses 1200, so a width
// of 1150 is not low resolution yet still gets "LOWRES".
constexpr int kLowResolutionWidth = 1100;
constexpr int kMinimumScreenWidth = 1200;
// 2000 MiB, that is 2,097,152,000 bytes.
constexpr std::uint64_t kMinimumMemoryBytes = 2000ull * 1024 * 1024;
constexpr long kDotNet46Release = 393294;

std::optional<long> ParseDecimal(std::string_view text) {
  long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be consumed: "12a", "" and " 12" all give nullopt, while "-3" parses.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

}  // namespace

WindowsVersion WindowsVersionOf(const plat::OsFacts& facts) {
  WindowsVersion version;
  version.workstation = !facts.isServer;
  // Only x86_64 and AMD64 set amd64, whereas ArchitectureForMachine also counts ia64 as x64.
  version.amd64 = facts.machine == "x86_64" || facts.machine == "AMD64";
  if (facts.kernel == "Windows_NT") {
    version.major = facts.major;
    version.minor = facts.minor;
    version.build = facts.build;
  } else {
    // Another kernel's numbers mean nothing to Windows' version rules. A system that runs
    // this stub is a current one, so it counts as the current Windows release, 10.0.
    version.major = 10;
    version.minor = 0;
  }
  return version;
}

WindowsVersion CurrentWindowsVersion() { return WindowsVersionOf(plat::GetOsFacts()); }

std::string OsNameFor(const WindowsVersion& v) {
  if (v.major == 5 && v.minor == 1) return "Windows XP";
  // 5.2 is named XP only for an AMD64 workstation; a 5.2 server or 32-bit system is "Other".
  if (v.major == 5 && v.minor == 2) return v.workstation && v.amd64 ? "Windows XP" : "Other";
  // From here on, servers of every version are "Other".
  if (!v.workstation) return "Other";
  if (v.major == 6) {
    switch (v.minor) {
      case 0: return "Windows Vista";
      case 1: return "Windows 7";
      case 2:
      case 3: return "Windows 8";
      // 6.4 counts as Windows 10.
      case 4: return "Windows 10";
      default: return "Other";
    }
  }
  // Any major other than 5, 6 or 10 is "Other".
  return v.major == 10 ? "Windows 10" : "Other";
}

std::string OsName() { return OsNameFor(CurrentWindowsVersion()); }

std::string ArchitectureForMachine(std::string_view machine) {
  return machine == "x86_64" || machine == "AMD64" || machine == "ia64" || machine == "IA64"
             ? "x64"
             : "x86";
}

std::string Architecture() { return ArchitectureForMachine(plat::GetOsFacts().machine); }

std::string ReleaseNameFor(const WindowsVersion& v) {
  // A build above 7600 gives "7.1": 7601 gives "7.1", and 7600 gives "7".
  if (v.major == 6 && v.minor == 1) return v.build > 7600 ? "7.1" : "7";
  if (v.major == 6 && v.minor == 2) return "8";
  if (v.major == 6 && v.minor == 3) return "8.1";
  // Everything else, including XP, Vista and unknown majors, is reported as "10".
  return "10";
}

std::string ReleaseName() { return ReleaseNameFor(CurrentWindowsVersion()); }

std::string OsVersionText() {
  const WindowsVersion v = CurrentWindowsVersion();
  return std::to_string(v.major) + "." + std::to_string(v.minor);
}

std::string DefaultBrowser() {
  reg::Key key;
  // HKLM is tried only when the HKCU key cannot be opened; if HKCU opens but has an empty default
  // value, the result is "Other".
  if (OpenRegKey("HKEY_CURRENT_USER\\Software\\Clients\\StartMenuInternet", reg::Access::Read,
                 reg::View::Default, key) ||
      OpenRegKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet", reg::Access::Read,
                 reg::View::Default, key)) {
    reg::Value value;
    // The empty name queries the key's default value.
    if (key.QueryValue("", value) == reg::kSuccess) {
      std::string name = ValueAsText(value);
      if (!name.empty()) return name;
    }
  }
  return "Other";
}

std::string Country() { return std::to_string(plat::UserGeoId()); }

int InternetExplorerMajorFrom(std::string_view versionText) {
  // Takes the text up to the first '.', or all of it when there is none: "11.0.9600" gives 11,
  // "x.1" gives 9.
  const auto major = ParseDecimal(versionText.substr(0, versionText.find('.')));
  return major ? static_cast<int>(*major) : 9;
}

int InternetExplorerMajorVersion() {
  constexpr std::string_view kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer";
  // The first value present decides, even when it does not parse; later names are then not read.
  for (std::string_view name : {"svcUpdateVersion", "svcVersion", "Version"}) {
    if (auto text = ReadRegValue(kKey, name)) return InternetExplorerMajorFrom(*text);
  }
  return 9;
}

bool HasDotNet46() {
  const auto release = ReadRegValue(
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Client", "Release");
  const auto number = release ? ParseDecimal(*release) : std::nullopt;
  // A missing or unparsable value gives false.
  return number && *number > kDotNet46Release;
}

// True only for 6.1 with a build of at most 7600, the sole case where ReleaseNameFor returns "7".
bool IsWindows7WithoutServicePack() { return ReleaseName() == "7"; }

bool IsInternetExplorer8OrOlder() { return InternetExplorerMajorVersion() < 9; }

bool IsLowResolution(int screenWidth) { return screenWidth < kLowResolutionWidth; }

bool IsLowResolution() { return IsLowResolution(plat::ScreenWidth()); }

bool IsRebootPending() {
  const auto value =
      ReadRegValue("HKEY_CURRENT_USER\\" + std::string(kRebootKeyPath), kRebootPendingValue);
  // Only the exact text "1" counts; "01" or "true" give false.
  return value && *value == "1";
}

bool RemoveRebootKey() {
  reg::Key key;
  if (reg::Key::Open(reg::Root::CurrentUser, kRebootKeyPath, reg::Access::Write,
                     reg::View::Default, key) != reg::kSuccess) {
    return false;
  }
  reg::Value value;
  // A missing value returns false without deleting anything, so false can mean absent as well as
  // failed.
  if (key.QueryValue(kRebootPendingValue, value) != reg::kSuccess) return false;
  return key.DeleteValue(kRebootPendingValue) == reg::kSuccess;
}

std::string MinimumSystemTextFor(const MinimumSystemFacts& facts) {
  std::string text;
  // With width 1920, 1 GiB, IE 9 and "8", the result is "|LOWMEM|IELT11|WIN8": the text starts
  // with a bar whenever "LOWRES" is absent.
  if (facts.screenWidth < kMinimumScreenWidth) text += "LOWRES";
  if (facts.physicalMemoryBytes < kMinimumMemoryBytes) text += "|LOWMEM";
  // Also true for the fallback 9 when no IE version is found.
  if (facts.internetExplorerMajor <= 10) text += "|IELT11";
  if (facts.releaseName == "8") text += "|WIN8";
  return text;
}

std::string MinimumSystemText() {
  MinimumSystemFacts facts;
  facts.screenWidth = plat::ScreenWidth();
  facts.physicalMemoryBytes = plat::PhysicalMemoryBytes();
  facts.internetExplorerMajor = InternetExplorerMajorVersion();
  facts.releaseName = ReleaseName();
  return MinimumSystemTextFor(facts);
}

}  // namespace stubframework::utils
