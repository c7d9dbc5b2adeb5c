#include "shared/sysinfo/regpath.h"

#include <array>
#include <cstddef>
#include <utility>

namespace scRegPath {

namespace {

using plat::reg::Root;

// Values beyond this size are not read at all.
constexpr std::size_t kLargestValue = 0x3FFFFE;
// Longer subkey names do not fit the enumeration buffer and end the listing.
constexpr std::size_t kLongestSubKeyName = 1024;

constexpr std::array<std::pair<std::string_view, Root>, 7> kRootNames{{
    {"HKCU", Root::CurrentUser},
    {"HKLM", Root::LocalMachine},
    {"HKCR", Root::ClassesRoot},
    {"HKEY_CLASSES_ROOT", Root::ClassesRoot},
    {"HKEY_CURRENT_USER", Root::CurrentUser},
    {"HKEY_LOCAL_MACHINE", Root::LocalMachine},
    {"HKEY_USERS", Root::Users},
}};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<Root> FindRoot(std::string_view name) {
  for (const auto& [rootName, root] : kRootNames) {
    if (EqualsNoCase(rootName, name)) return root;
  }
  return {};
}

}  // namespace

std::optional<plat::reg::Key> Open(std::string_view path) {
  const std::size_t separator = path.find('\\');
  std::optional<Root> root = FindRoot(path.substr(0, separator));
  if (!root) return {};
  std::string_view subKey = separator == std::string_view::npos ? std::string_view() : path.substr(separator + 1);
  // The system accepts a key path with a trailing separator; this registry does not.
  while (!subKey.empty() && subKey.back() == '\\') subKey.remove_suffix(1);
  plat::reg::Key key;
  if (plat::reg::Key::Open(*root, subKey, plat::reg::Access::Read, plat::reg::View::Default, key) !=
      plat::reg::kSuccess)
    return {};
  return key;
}

std::string ReadString(const std::optional<plat::reg::Key>& key, std::string_view name,
                       std::string_view fallback) {
  if (!key) return std::string(fallback);
  plat::reg::Value value;
  if (key->QueryValue(name, value) != plat::reg::kSuccess || value.data.size() > kLargestValue)
    return std::string(fallback);
  // Values that are not strings are not read as text here.
  return value.AsString().value_or(std::string(fallback));
}

std::vector<std::string> SubKeyNames(const std::optional<plat::reg::Key>& key) {
  std::vector<std::string> names;
  if (!key) return names;
  std::string name;
  for (std::uint32_t index = 0; key->EnumKey(index, name) == plat::reg::kSuccess; ++index) {
    if (name.size() > kLongestSubKeyName) break;
    names.push_back(name);
  }
  return names;
}

}  // namespace scRegPath
