// Text conversions of the file layer: wide paths to 8-bit names and back, and the ASCII-only
// case folding that payload names and the file log compare with.
#pragma once

#include <string>
#include <string_view>

namespace ixa {

// Through the current locale's multibyte conversion; a character it cannot express becomes '?'
// (codes below 256 become the byte of that value, undoing ToWide's fallback).
std::string ToNarrow(std::wstring_view text);
// The inverse; a byte that is no character of the locale is taken as the code of the same value.
std::wstring ToWide(std::string_view text);

// Disk paths go to the system as UTF-8, whatever the locale.
std::string ToDiskPath(std::wstring_view path);
std::wstring FromDiskPath(std::string_view path);

}  // namespace ixa
