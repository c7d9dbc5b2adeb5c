// Registry access by textual path ("HKLM\SYSTEM\CurrentControlSet\Enum"), as the system
// information helpers address their keys. Every failure counts as an absent key or value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/registry.h"

namespace scRegPath {

// Opens the key read-only. The first component names the root: "HKCU", "HKLM", "HKCR",
// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" or "HKEY_USERS".
std::optional<plat::reg::Key> Open(std::string_view path);

// The string value, or `fallback` when the key is not open or the value cannot be read.
std::string ReadString(const std::optional<plat::reg::Key>& key, std::string_view name,
                       std::string_view fallback = {});

// The key's subkey names in enumeration order; none when the key is not open.
std::vector<std::string> SubKeyNames(const std::optional<plat::reg::Key>& key);

}  // namespace scRegPath
