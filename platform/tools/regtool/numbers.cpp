/*
 * Formats bytes as pairs of capital hex digits and parses decimal or 0x-prefixed numbers up to a
 * bound the caller gives, checking that bound before each step so the value never overflows.
 */
#include "numbers.h"

#include <cstdio>

namespace regtool {

std::string HexBytes(const std::vector<std::uint8_t>& data) {
  std::string out;
  char buf[3];
  for (auto b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

std::optional<std::uint64_t> ParseNumber(std::string text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  int base = 10;
  // The prefix counts only when at least one character follows it, so "0x" alone is read as
  // decimal and fails on the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text = text.substr(2);
  }
  std::uint64_t n = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // The bound is tested before multiplying. With max 255 in base 10, n is 25 when the digit 6
    // arrives, and (255 - 6) / 10 is 24, so 256 is rejected.
    if (n > (max - digit) / base) return std::nullopt;
    n = n * base + digit;
  }
  return n;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace regtool
