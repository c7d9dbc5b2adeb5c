#include "plat/ascii.h"

#include <gtest/gtest.h>

namespace plat::ascii {
namespace {

TEST(Ascii, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(Lower("ABC-xyz\\\xC3\x89"), "abc-xyz\\\xC3\x89");
  EXPECT_EQ(Upper("abc-XYZ\\\xC3\xA9"), "ABC-XYZ\\\xC3\xA9");
  EXPECT_TRUE(EqualsIgnoringCase("Files\\APP", "files\\app"));
  EXPECT_FALSE(EqualsIgnoringCase("Files\\App", "Files/App"));
  EXPECT_FALSE(EqualsIgnoringCase("a", "ab"));
  // The bytes next to the letters ("@" before A, "[" after Z, "`" before a, "{" after z).
  EXPECT_FALSE(EqualsIgnoringCase("@[", "`{"));
  // "É" and "é" differ in UTF-8 bytes that are not ASCII letters.
  EXPECT_FALSE(EqualsIgnoringCase("\xC3\x89", "\xC3\xA9"));
}

struct PrefixCase {
  const char* text;
  const char* prefix;
  bool expected;
};

TEST(Ascii, StartsWithIgnoringCase) {
  const PrefixCase cases[] = {
      {"Files\\App\\x", "files\\app", true}, {"RESUME=installing", "resume=", true},
      {"abc", "", true},                     {"ab", "abc", false},
      {"Files/App", "files\\", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StartsWithIgnoringCase(c.text, c.prefix), c.expected) << c.text << " / " << c.prefix;
}

struct TrimCase {
  const char* text;
  const char* expected;
};

TEST(Ascii, TrimRemovesBlanksAtBothEndsOnly) {
  const TrimCase cases[] = {
      {"  yes\r\n", "yes"},       {"\t retry , cancel \t", "retry , cancel"},
      {"", ""},                   {" \t\r\n", ""},
      {"a", "a"},                 {"\va\f", "\va\f"},  // other control characters stay
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},     // so does a no-break space
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace plat::ascii
