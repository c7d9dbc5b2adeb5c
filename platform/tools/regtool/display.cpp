/*
 * Turns registry names into what the user sees: the default value's empty name becomes
 * "(Default)", and a key's path gets its root's name in front, with the 32-bit view's redirection
 * segment taken out. ValuesOf turns a failure to read the values into a Failure.
 */
#include "display.h"

#include "failure.h"

namespace regtool {

using namespace plat::reg;

std::string DisplayName(const std::string& name) { return name.empty() ? "(Default)" : name; }

std::vector<NamedValue> ValuesOf(const Key& key) {
  std::vector<NamedValue> values;
  Check(key.AllValues(values));
  return values;
}

std::string ShownName(const Key& key, const KeyName& given) {
  std::string path = key.path();
  if (RedirectForView(given.root, given.sub, key.view()) != given.sub) {
    // "SOFTWARE\WOW6432Node[\rest]" shown as "SOFTWARE[\rest]".
    const auto first = path.find('\\');
    const auto second = first == std::string::npos ? first : path.find('\\', first + 1);
    if (first != std::string::npos)
      path = path.substr(0, first) + (second == std::string::npos ? "" : path.substr(second));
  }
  std::string shown(RootName(given.root));
  // The root alone is shown with no trailing backslash.
  if (!path.empty()) shown += "\\" + path;
  return shown;
}

}  // namespace regtool
