/*
 * Turns root-prefixed key paths into a root and a subkey, then reads, writes and deletes values
 * and keys through the platform registry wrapper. Each public function starts with Resolve, which
 * copies the path and lets SplitRoot remove the root, so an unknown root fails before any key is
 * opened. Reads go through ReadInView, first in the 64-bit view and then in the 32-bit view, and
 * ValueAsText turns their data into text.
 */
#include "stub/core/registry.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "plat/ascii.h"

namespace stubframework::utils {

namespace reg = plat::reg;

namespace {

struct RootName {
  std::string_view name;
  std::string_view shortName;
  reg::Root root;
};

// HKEY_DTN_DATA is the name the stub has always used for the dynamic-data root.
constexpr std::array<RootName, 7> kRootNames{{
    {"HKEY_LOCAL_MACHINE", "HKLM", reg::Root::LocalMachine},
    {"HKEY_CURRENT_USER", "HKCU", reg::Root::CurrentUser},
    {"HKEY_CURRENT_CONFIG", "HKCC", reg::Root::CurrentConfig},
    {"HKEY_USERS", "HKU", reg::Root::Users},
    {"HKEY_CLASSES_ROOT", "HKCR", reg::Root::ClassesRoot},
    {"HKEY_DTN_DATA", "HKDD", reg::Root::DynData},
    {"HKEY_DYN_DATA", "HKDD", reg::Root::DynData},
}};

std::optional<reg::Root> RootByName(std::string_view name) {
  // The table is scanned in order, comparing both the full and the short name while ignoring case.
  // Both dynamic-data spellings and their shared HKDD map to the same root, so the first match is
  // always the right one.
  for (const auto& entry : kRootNames) {
    if (plat::ascii::EqualsIgnoringCase(name, entry.name) ||
        plat::ascii::EqualsIgnoringCase(name, entry.shortName)) {
      return entry.root;
    }
  }
  return std::nullopt;
}

struct RootedPath {
  reg::Root root;
  std::string subKey;
};

std::optional<RootedPath> Resolve(std::string_view keyPath) {
  // The path is copied because SplitRoot rewrites its argument in place.
  std::string path(keyPath);
  const auto root = SplitRoot(path);
  if (!root) return std::nullopt;
  return RootedPath{*root, std::move(path)};
}

reg::View ViewFor(bool view64) { return view64 ? reg::View::Bits64 : reg::View::Bits32; }

std::optional<std::string> ReadInView(const RootedPath& path, std::string_view valueName,
                                      reg::View view) {
  reg::Key key;
  if (reg::Key::Open(path.root, path.subKey, reg::Access::Read, view, key) != reg::kSuccess) {
    return std::nullopt;
  }
  reg::Value value;
  if (key.QueryValue(valueName, value) != reg::kSuccess) return std::nullopt;
  // Data above 512 bytes reads as not found rather than being cut short.
  if (value.data.size() > kReadBufferBytes) return std::nullopt;
  return ValueAsText(value);
}

}  // namespace

std::optional<reg::Root> SplitRoot(std::string& path) {
  const std::size_t separator = path.find('\\');
  // With no backslash, substr up to npos takes the whole path. A bare HKLM yields LocalMachine
  // with an empty subkey, and HKCU\SOFTWARE\X yields CurrentUser with SOFTWARE\X.
  const std::string_view first = std::string_view(path).substr(0, separator);
  const auto root = RootByName(first);
  if (!root) return std::nullopt;
  path = separator == std::string::npos ? std::string() : path.substr(separator + 1);
  return root;
}

bool OpenRegKey(std::string_view keyPath, reg::Access access, reg::View view, reg::Key& out) {
  const auto path = Resolve(keyPath);
  return path && reg::Key::Open(path->root, path->subKey, access, view, out) == reg::kSuccess;
}

std::string ValueAsText(const reg::Value& value) {
  if (value.type == reg::ValueType::Dword && value.data.size() == sizeof(std::uint32_t)) {
    std::int32_t number = 0;
    // memcpy avoids an unaligned read; for example, the data 0xFFFFFFFF reads as -1.
    std::memcpy(&number, value.data.data(), sizeof number);  // little-endian, as stored
    return std::to_string(number);
  }
  // Any other data is taken as UTF-16 text up to its first null.
  reg::Value asText{reg::ValueType::Sz, value.data};
  return asText.AsString().value_or(std::string());
}

std::optional<std::string> ReadRegValue(std::string_view keyPath, std::string_view valueName) {
  const auto path = Resolve(keyPath);
  if (!path) return std::nullopt;
  // A value present in both views is taken from the 64-bit one.
  if (auto text = ReadInView(*path, valueName, reg::View::Bits64)) return text;
  return ReadInView(*path, valueName, reg::View::Bits32);
}

bool WriteRegValue(std::string_view keyPath, std::string_view valueName, std::string_view text,
                   bool view64) {
  const auto path = Resolve(keyPath);
  if (!path) return false;
  reg::Key key;
  if (reg::Key::Create(path->root, path->subKey, reg::Access::Write, ViewFor(view64), key) !=
      reg::kSuccess) {
    return false;
  }
  return key.SetValue(valueName, reg::Value::String(text)) == reg::kSuccess;
}

bool DeleteRegKey(std::string_view keyPath, bool view64) {
  const auto path = Resolve(keyPath);
  // An empty subkey would mean the root itself, which has no parent to delete it from.
  if (!path || path->subKey.empty()) return false;
  // For SOFTWARE\A\B the parent is SOFTWARE\A and the leaf is B. For a single component the parent
  // path is empty, so the root itself is opened as the parent.
  const std::size_t separator = path->subKey.rfind('\\');
  const std::string parentPath =
      separator == std::string::npos ? std::string() : path->subKey.substr(0, separator);
  const std::string leaf =
      separator == std::string::npos ? path->subKey : path->subKey.substr(separator + 1);
  reg::Key parent;
  if (reg::Key::Open(path->root, parentPath, reg::Access::Write, ViewFor(view64), parent) !=
      reg::kSuccess) {
    return false;
  }
  return parent.DeleteSubKey(leaf) == reg::kSuccess;
}

bool DeleteRegValue(std::string_view keyPath, std::string_view valueName) {
  const auto path = Resolve(keyPath);
  if (!path) return false;
  reg::Key key;
  // This always uses the 64-bit view, unlike WriteRegValue and DeleteRegKey, which take a flag.
  if (reg::Key::Open(path->root, path->subKey, reg::Access::Write, reg::View::Bits64, key) !=
      reg::kSuccess) {
    return false;
  }
  return key.DeleteValue(valueName) == reg::kSuccess;
}

}  // namespace stubframework::utils
