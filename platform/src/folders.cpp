#include "plat/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "machine_rights.h"

namespace plat {

namespace {

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return (value && *value) ? std::string(value) : fallback;
}

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return StripTrailingSlashes(home);
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return StripTrailingSlashes(pw->pw_dir);
  return "/";
}

// XDG base directories must be absolute; anything else is ignored as the XDG rules ask.
std::string XdgBase(const char* var, const char* homeRelative) {
  const char* value = std::getenv(var);
  if (value && value[0] == '/') return StripTrailingSlashes(value);
  return HomeDir() + "/" + homeRelative;
}

std::string ConfigHome() { return XdgBase("XDG_CONFIG_HOME", ".config"); }
std::string DataHome() { return XdgBase("XDG_DATA_HOME", ".local/share"); }

std::string UnderMachineRoot(const std::string& absolute) {
  return detail::MachineRootPrefix() + absolute;
}

// One value of user-dirs.dirs: "$HOME/Desktop" or "/abs/path", in double quotes, with
// backslash escapes as the shell reads them.
std::string ParseUserDirValue(const std::string& raw) {
  std::string value;
  std::size_t i = 0;
  bool quoted = !raw.empty() && raw[0] == '"';
  if (quoted) i = 1;
  for (; i < raw.size(); ++i) {
    char c = raw[i];
    if (quoted && c == '"') break;
    if (c == '\\' && i + 1 < raw.size()) c = raw[++i];
    value += c;
  }
  if (value.rfind("$HOME", 0) == 0) return HomeDir() + value.substr(5);
  if (!value.empty() && value[0] == '/') return value;
  return {};
}

std::string UserDesktop() {
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DESKTOP_DIR=";
  std::string found;
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    found = ParseUserDirValue(line.substr(start + key.size()));
  }
  if (!found.empty()) return StripTrailingSlashes(found);
  return HomeDir() + "/Desktop";
}

}  // namespace

std::string MachineRoot() {
  std::string prefix = detail::MachineRootPrefix();
  return prefix.empty() ? "/" : prefix;
}

std::string GetFolder(Folder folder) {
  switch (folder) {
    case Folder::Desktop: return UserDesktop();
    // Linux has no desktop shared by all users; new accounts start with a copy of /etc/skel,
    // so its Desktop folder is the closest place for an all-users icon.
    case Folder::CommonDesktop: return UnderMachineRoot("/etc/skel/Desktop");
    case Folder::Programs: return DataHome() + "/applications";
    case Folder::CommonPrograms: return UnderMachineRoot("/usr/local/share/applications");
    case Folder::AppData: return ConfigHome();
    case Folder::LocalAppData: return DataHome();
    case Folder::CommonAppData: return UnderMachineRoot("/var/lib");
    case Folder::ProgramFiles:
      // Without machine rights a per-user install must still work with the defaults.
      return detail::HasMachineRights() ? UnderMachineRoot("/opt") : HomeDir() + "/.local/opt";
    // Debian keeps the 32-bit x86 variant of a thing under its multiarch tuple
    // (/usr/lib/i386-linux-gnu); inside the program files folder it keeps the same rights rule.
    case Folder::ProgramFilesX86: return GetFolder(Folder::ProgramFiles) + "/i386-linux-gnu";
    case Folder::Temp: return StripTrailingSlashes(EnvOr("TMPDIR", "/tmp"));
  }
  return {};
}

std::uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                     static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

std::string CreateTickCountFolder(const std::string& parent) {
  std::string base = StripTrailingSlashes(parent.empty() ? GetFolder(Folder::Temp) : parent);
  if (base == "/") base.clear();
  std::uint32_t tick = TickCount();
  // Every 32-bit name taken is not a real case; the bound only guarantees an end.
  for (std::uint32_t attempt = 0; attempt < 0x10000u; ++attempt, ++tick) {
    char name[16];
    std::snprintf(name, sizeof name, "%x", static_cast<unsigned>(tick));
    std::string path = base + "/" + name;
    if (mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string CreatePrivateTempFolder(const std::string& prefix) {
  std::string base = GetFolder(Folder::Temp);
  if (base == "/") base.clear();
  std::string pattern = base + "/" + prefix + "XXXXXX";
  // mkdtemp creates the folder exclusively, with mode 0700.
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

bool DeleteAtRestart(const std::string& path) {
  std::error_code ec;
  auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return false;
  if (status.type() == std::filesystem::file_type::directory) return rmdir(path.c_str()) == 0;
  return unlink(path.c_str()) == 0;
}

}  // namespace plat
