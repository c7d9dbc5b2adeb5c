// Comparison of names and switches that ignores the case of ASCII letters only, whatever the
// locale; other bytes, UTF-8 ones included, must match exactly.
#pragma once

#include <cstddef>
#include <string_view>

namespace stubframework::utils {

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace stubframework::utils
