#include "setup/wizard/msgid.h"

#include <vector>

// Encodes the message plus a trailing zero byte as alphabet characters: a start character, two
// characters for the byte count n, then four characters for each group of three bytes. Every
// character is shifted by an offset that starts at s and grows by siMsgIdStep per group.
std::string siEncodeMsgId(std::string_view message, std::uint32_t tickCount) {
  std::vector<unsigned char> bytes(message.begin(), message.end());
  bytes.push_back(0);
  const std::size_t n = bytes.size();

  auto at = [](std::size_t index) { return siMsgIdAlphabet[index % 64]; };
  const unsigned s = (tickCount & 0x3F) ^ siMsgIdStartMask;
  std::size_t a = s;

  std::string out;
  out.reserve(3 + 4 * ((n + 2) / 3));
  out += at(s);
  out += at(n + s);
  char pending = at(n / 64 + s);
  for (std::size_t i = 0;; i += 3) {
    out += pending;
    if (i >= n) break;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      if (i + k < n) v |= std::uint32_t(bytes[i + k]) << (8 * k);
    }
    out += at((v & 0x3F) + a);
    out += at(((v >> 6) & 0x3F) + a);
    out += at(((v >> 12) & 0x3F) + a);
    pending = at(((v >> 18) & 0x3F) + a);
    a += siMsgIdStep;
  }
  return out;
}
