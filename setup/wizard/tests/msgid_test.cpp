#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "setup/wizard/msgid.h"

namespace {

// What the feedback service does with a MsgID: the message back, or nothing when the text is
// not a valid encoding.
std::optional<std::string> DecodeMsgId(const std::string& text) {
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

TEST(MsgId, AlphabetHasSixtyFourDistinctCharacters) {
  const std::string alphabet = siMsgIdAlphabet;
  EXPECT_EQ(alphabet.size(), 64u);
  EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), 64u);
}

TEST(MsgId, StartsWithMaskedTimerAndLength) {
  // Timer 0x41: low 6 bits 1, XOR 0x2A = 43 ('r'); n = 4 ("abc" + zero): 47 ('v'); n / 64 = 0.
  const std::string text = siEncodeMsgId("abc", 0x41);
  EXPECT_EQ(text.substr(0, 3), "rvr");
  EXPECT_EQ(text.size(), 3u + 4u * 2u);
}

TEST(MsgId, RoundTripsEveryLengthAndStartOffset) {
  const std::string messages[] = {
      "",
      "a",
      "ab",
      "abc",
      "J\xc3\xbcrgen M\xc3\xbcller\n\xe5\xbc\xa0\xe4\xb8\x89-PC\nWinXP SP 3\nRadeon X (AMD) v=8.1\n",
      std::string(200, 'x') + "\xff\x01",
  };
  for (const std::string& message : messages) {
    for (std::uint32_t tick = 0; tick < 64; ++tick) {
      const std::string text = siEncodeMsgId(message, tick * 997);
      EXPECT_EQ(DecodeMsgId(text), message) << "tick " << tick << " length " << message.size();
    }
  }
}

TEST(MsgId, SameMessageLooksDifferentAtAnotherTime) {
  EXPECT_NE(siEncodeMsgId("user\nhost\n", 1), siEncodeMsgId("user\nhost\n", 2));
}

}  // namespace
