// Text helpers of the registry: UTF-8 <-> UTF-16LE and the case folding that name comparison uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::reg::detail {

// Appends the UTF-16LE bytes of `utf8` (no terminator). Invalid sequences become U+FFFD.
void AppendUtf16Le(std::string_view utf8, std::vector<std::uint8_t>& out);
// UTF-16LE bytes (an odd last byte is ignored) to UTF-8; lone surrogates become U+FFFD.
std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t bytes);

bool IsValidUtf8(std::string_view text);
// Length in UTF-16 code units, as Windows counts name lengths.
std::size_t Utf16Length(std::string_view utf8);

// Upper-cases character by character (one-to-one mappings only, as the Windows registry's
// case table), so that names compare without regard to case in any script.
std::string UpperCase(std::string_view utf8);

}  // namespace plat::reg::detail
