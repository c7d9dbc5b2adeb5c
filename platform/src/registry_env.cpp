// Where the hives live and who may write the machine hive.
#include "machine_rights.h"
#include "plat/folders.h"
#include "plat/registry.h"
#include "registry_text.h"

namespace plat::reg {

bool CanWriteMachineHive() { return plat::detail::HasMachineRights(); }

// Every root except CurrentUser maps to the machine hive file, ClassesRoot and Users included.
std::string HiveFile(Root root) {
  if (root == Root::CurrentUser) return GetFolder(Folder::AppData) + "/registry/user.hive";
  return GetFolder(Folder::CommonAppData) + "/registry/machine.hive";
}

// Inserts WOW6432Node after a first segment equal to SOFTWARE in any case, keeping that segment's
// spelling: "Software\Foo" becomes "Software\WOW6432Node\Foo".
std::string RedirectForView(Root root, std::string_view subKey, View view) {
  if (view != View::Bits32 || root != Root::LocalMachine) return std::string(subKey);
  const auto firstEnd = subKey.find('\\');
  const std::string_view first = subKey.substr(0, firstEnd);
  if (detail::UpperCase(first) != "SOFTWARE") return std::string(subKey);
  // A bare "SOFTWARE" just gains the suffix.
  if (firstEnd == std::string_view::npos) return std::string(subKey) + "\\WOW6432Node";
  const std::string_view rest = subKey.substr(firstEnd + 1);
  const std::string_view second = rest.substr(0, rest.find('\\'));
  // A path already under WOW6432Node is left alone, so redirecting twice adds nothing.
  if (detail::UpperCase(second) == "WOW6432NODE") return std::string(subKey);
  return std::string(first) + "\\WOW6432Node\\" + std::string(rest);
}

}  // namespace plat::reg
