/*
 * Tests the message-id encoder: its alphabet, the three-character header written before the
 * message, and that the test decoder gives back each message for every timer offset.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "msgid_decoder.h"
#include "setup/wizard/msgid.h"

namespace {

// Sixty-four distinct characters give each six-bit value exactly one character, which decoding
// depends on.
TEST(MsgId, AlphabetHasSixtyFourDistinctCharacters) {
  const std::string alphabet = siMsgIdAlphabet;
  EXPECT_EQ(alphabet.size(), 64u);
  EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), 64u);
}

TEST(MsgId, StartsWithMaskedTimerAndLength) {
  // Timer 0x41: low 6 bits 1, XOR 0x2A = 43 ('r'); n = 4 ("abc" + zero): 47 ('v'); n / 64 = 0.
  const std::string text = siEncodeMsgId("abc", 0x41);
  EXPECT_EQ(text.substr(0, 3), "rvr");
  // Each of the n = 4 bytes takes two characters after the header, so the text is 3 + 8 = 11
  // characters long.
  EXPECT_EQ(text.size(), 3u + 4u * 2u);
}

TEST(MsgId, RoundTripsEveryLengthAndStartOffset) {
  // The last message has 202 bytes, so n = 203 and the third header character is 203 / 64 = 3; its
  // 0xff and 0x01 bytes lie outside printable ASCII.
  const std::string messages[] = {
      "",
      "a",
      "ab",
      "abc",
      "J\xc3\xbcrgen M\xc3\xbcller\n\xe5\xbc\xa0\xe4\xb8\x89-PC\nWinXP SP 3\nRadeon X (AMD) v=8.1\n",
      std::string(200, 'x') + "\xff\x01",
  };
  for (const std::string& message : messages) {
    // 997 leaves 37 modulo 64, which is odd, so the 64 values of tick * 997 cover every value of
    // the timer's low six bits.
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
