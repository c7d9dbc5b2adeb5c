// The feedback service's side of the MsgID encoding, for tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "setup/wizard/msgid.h"

// What the feedback service does with a MsgID: the message back, or nothing when the text is
// not a valid encoding.
inline std::optional<std::string> DecodeMsgId(const std::string& text) {
  auto index = [](char c) -> int {
    const char* at = std::strchr(siMsgIdAlphabet, c);
    return at && c ? int(at - siMsgIdAlphabet) : -1;
  };
  if (text.size() < 3) return std::nullopt;
  for (char c : text) {
    if (index(c) < 0) return std::nullopt;
  }
  const int s = index(text[0]);
  auto minus = [](int value, std::size_t offset) { return int((value - int(offset % 64) + 128) % 64); };
  const std::size_t n = minus(index(text[1]), s) + 64 * minus(index(text[2]), s);
  if ((text.size() - 3) % 4 != 0 || (text.size() - 3) / 4 != (n + 2) / 3) return std::nullopt;

  std::string bytes;
  std::size_t a = s;
  for (std::size_t pos = 3; pos < text.size(); pos += 4) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= std::uint32_t(minus(index(text[pos + k]), a)) << (6 * k);
    for (int k = 0; k < 3; ++k) bytes += char((v >> (8 * k)) & 0xFF);
    a += siMsgIdStep;
  }
  // The message ends with one zero byte; the rest of the last group is zero.
  if (bytes.find_first_not_of('\0', n) != std::string::npos || bytes[n - 1] != '\0') {
    return std::nullopt;
  }
  return bytes.substr(0, n - 1);
}
