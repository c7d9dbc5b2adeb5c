// Facts about the user, the machine and the operating system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

std::string UserName();      // getpwuid
std::string ComputerName();  // gethostname

struct OsFacts {
  std::string name;         // os-release PRETTY_NAME, else the kernel's name ("Debian GNU/Linux 12")
  std::string kernel;       // uname sysname ("Linux")
  std::string release;      // uname release ("6.1.0-18-amd64")
  int major = 0;            // the kernel's version numbers
  int minor = 0;
  int build = 0;
  bool is64Bit = false;     // the machine's processor is 64-bit (x86_64, aarch64)
  std::string machine;      // uname machine ("x86_64")
  bool isServer = false;    // never set on Linux: desktops and servers run the same system
};
OsFacts GetOsFacts();

std::uint64_t PhysicalMemoryBytes();
// Free bytes for the caller on the volume of `path` (statvfs); nullopt when it cannot be read.
std::optional<std::uint64_t> FreeDiskSpace(const std::string& path);
bool IsReadOnlyVolume(const std::string& path);

// The user's UI language as a Windows language id, mapped from the first set of LC_ALL,
// LC_MESSAGES and LANG: "de_DE" → 1031, "zh_CN" → 2052, "zh_TW" → 1028; 1033 when unknown.
std::uint16_t UserUiLanguageId();
// The locale's territory (LC_ALL, LC_ADDRESS, LANG) as a Windows geo id (DE → 94, US → 244,
// CN → 45, TW → 237); -1 unknown.
int UserGeoId();
// Pure mappings behind the two facts above, for tests. A locale ("de_AT.UTF-8", "sr_RS@latin",
// "de-CH") gives its territorial variant's id, else its language's default id, else 1033.
std::uint16_t LanguageIdFromLocale(const std::string& locale);
int GeoIdFromTerritory(const std::string& territory);

}  // namespace plat
