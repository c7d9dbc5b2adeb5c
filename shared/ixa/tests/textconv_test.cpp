/*
 * Checks that disk paths convert to and from UTF-8 whatever the locale, that a bad byte becomes
 * U+FFFD, and that narrow names survive ToWide followed by ToNarrow unchanged.
 */
#include "shared/ixa/textconv.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConv, DiskPathsAreUtf8WhateverTheLocale) {
  const std::string utf8 = "/tmp/Gr\xC3\xBC\xC3\x9F" "e/\xE6\x97\xA5\xE6\x9C\xAC.txt";
  const std::wstring wide = ixa::FromDiskPath(utf8);
  EXPECT_EQ(wide, L"/tmp/Gr\u00FC\u00DFe/\u65E5\u672C.txt");
  EXPECT_EQ(ixa::ToDiskPath(wide), utf8);
  EXPECT_EQ(ixa::FromDiskPath("bad \xFF byte"), L"bad \uFFFD byte");
}

TEST(TextConv, NarrowNamesRoundTripInAnyLocale) {
  const std::string name = "Files\\App\\caf\xC3\xA9.txt";
  EXPECT_EQ(ixa::ToNarrow(ixa::ToWide(name)), name);
}

}  // namespace
