// Reading decimal numbers from outside input (headers, records).
#pragma once

#include <cstdint>
#include <string>

namespace downloader {

// A non-negative decimal number of at most 18 digits, nothing else; false otherwise.
inline bool ParseDecimal(const std::string& text, std::int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  std::int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  value = number;
  return true;
}

}  // namespace downloader
