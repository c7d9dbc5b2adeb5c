/*
 * Grants machine rights to an effective root user, or else to whoever owns the folder MACHINE_ROOT
 * names, which is the real root when the variable is unset or empty.
 */
#include "machine_rights.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace plat::detail {

std::string MachineRootPrefix() {
  const char* env = std::getenv("MACHINE_ROOT");
  std::string root = (env && *env) ? env : "/";
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

bool HasMachineRights() {
  if (geteuid() == 0) return true;
  std::string root = MachineRootPrefix();
  struct stat st {};
  if (stat(root.empty() ? "/" : root.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace plat::detail
