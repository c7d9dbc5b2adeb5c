// Registry helpers of the stub: every key is named by a full path whose first component is the
// root ("HKEY_CURRENT_USER\SOFTWARE\..." or "HKCU\SOFTWARE\...").
// They keep no state of their own; any thread may call them (the registry locks for itself).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plat/registry.h"

namespace stubframework::utils {

// The longest data a read takes: 256 wide characters with the terminating null.
inline constexpr std::size_t kReadBufferBytes = 512;

// Splits the root name off `path` (at its first backslash, names compared ignoring case). On
// success `path` becomes the rest; otherwise it is left as it was and there is no root.
std::optional<plat::reg::Root> SplitRoot(std::string& path);

// Reads a value, trying the 64-bit view and then the 32-bit view. REG_DWORD data reads as its
// signed decimal text; other data as a null-terminated text. Data longer than the read buffer,
// a missing key or value and a path without a known root all read as nullopt ("not found").
std::optional<std::string> ReadRegValue(std::string_view keyPath, std::string_view valueName);

// Writes REG_SZ text, creating the key when needed, in the 64-bit or the 32-bit view.
bool WriteRegValue(std::string_view keyPath, std::string_view valueName, std::string_view text,
                   bool view64);

// Deletes the key named by the path; a key that has subkeys stays.
bool DeleteRegKey(std::string_view keyPath, bool view64);

// Deletes a value of the key in the 64-bit view.
bool DeleteRegValue(std::string_view keyPath, std::string_view valueName);

// Opens the key named by a full path in the given view; false for an unknown root too.
bool OpenRegKey(std::string_view keyPath, plat::reg::Access access, plat::reg::View view,
                plat::reg::Key& out);

// A value's data as the text a wide-character read would see: REG_DWORD as signed decimal,
// anything else up to its first null character.
std::string ValueAsText(const plat::reg::Value& value);

}  // namespace stubframework::utils
