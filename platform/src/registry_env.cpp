#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "plat/registry.h"
#include "registry_env.h"
#include "registry_text.h"

namespace plat::reg {

namespace detail {

namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

std::string MachineRootPrefix() {
  std::string root = Env("MACHINE_ROOT");
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir)
    return pw.pw_dir;
  return "/";
}

std::string ProgramFilesFolder() {
  if (CanWriteMachineHive()) return MachineRootPrefix() + "/opt";
  return HomeFolder() + "/.local/opt";
}

}  // namespace detail

bool CanWriteMachineHive() {
  const uid_t euid = geteuid();
  if (euid == 0) return true;
  const std::string root = detail::MachineRootPrefix();
  struct stat st{};
  return stat(root.empty() ? "/" : root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == euid;
}

std::string HiveFile(Root root) {
  if (root == Root::CurrentUser) {
    std::string config = detail::Env("XDG_CONFIG_HOME");
    // The XDG rules ignore relative paths.
    if (config.empty() || config.front() != '/') config = detail::HomeFolder() + "/.config";
    return config + "/registry/user.hive";
  }
  return detail::MachineRootPrefix() + "/var/lib/registry/machine.hive";
}

std::string RedirectForView(Root root, std::string_view subKey, View view) {
  if (view != View::Bits32 || root != Root::LocalMachine) return std::string(subKey);
  const auto firstEnd = subKey.find('\\');
  const std::string_view first = subKey.substr(0, firstEnd);
  if (detail::UpperCase(first) != "SOFTWARE") return std::string(subKey);
  if (firstEnd == std::string_view::npos) return std::string(subKey) + "\\WOW6432Node";
  const std::string_view rest = subKey.substr(firstEnd + 1);
  const std::string_view second = rest.substr(0, rest.find('\\'));
  if (detail::UpperCase(second) == "WOW6432NODE") return std::string(subKey);
  return std::string(first) + "\\WOW6432Node\\" + std::string(rest);
}

}  // namespace plat::reg
