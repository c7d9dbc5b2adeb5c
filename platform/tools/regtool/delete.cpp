// regtool delete: a key with everything below it, one value, or all values of a key.
#include <iostream>

#include "commands.h"
#include "display.h"
#include "failure.h"

namespace regtool {

using namespace plat::reg;

int Delete(const Options& o) {
  if (o.positional.size() != 1) Fail("Invalid syntax.");
  const KeyName name = ParseKeyName(o.positional[0]);
  const std::string full = o.positional[0];
  // Without /v, /ve or /va the whole key goes; otherwise only values are removed and the key
  // itself stays.
  if (!o.valueName && !o.allValues) {
    // An empty sub would name a whole root, so deleting it is refused.
    if (name.sub.empty()) Fail("Invalid key name.");
    Key root;
    // The tree is deleted through the root, which is opened for writing, with sub as the relative
    // path. target is opened only so that a missing key fails before the question is asked.
    Check(Key::Open(name.root, "", Access::Write, o.view, root));
    Key target;
    Check(Key::Open(name.root, name.sub, Access::Read, o.view, target));
    if (!o.force && !Confirm("Permanently delete the registry key " + full + " (Yes/No)?",
                             "Deleting " + full + " needs /f when nobody can be asked."))
      return 1;
    Check(root.DeleteTree(name.sub));
  } else {
    if (name.sub.empty()) RefuseRootValue();
    Key key;
    Check(Key::Open(name.root, name.sub, Access::Write, o.view, key));
    std::vector<std::string> names;
    if (o.allValues) {
      Check(key.ValueNames(names));
    } else {
      Value v;
      // The value is read first only so that a missing name fails before the question is asked.
      Check(key.QueryValue(*o.valueName, v));
      names.push_back(*o.valueName);
    }
    const std::string what = o.allValues ? "all values under the registry key " + full
                                         : "the registry value " + DisplayName(*o.valueName);
    if (!o.force && !Confirm("Delete " + what + " (Yes/No)?",
                             "Deleting " + what + " needs /f when nobody can be asked."))
      return 1;
    // Values are deleted one at a time; a failure stops the loop, and the values deleted before it
    // stay deleted.
    for (const auto& n : names) Check(key.DeleteValue(n));
  }
  std::cout << kSuccessText << '\n';
  return 0;
}

}  // namespace regtool
