/*
 * Checks ComputeSha1 against three known input and digest pairs: the empty input, a short one and
 * a million-byte one. Each digest is compared as lowercase hex text.
 */
#include "plat/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace plat {
namespace {

std::string Hex(const Sha1Digest& digest) {
  std::string text;
  char pair[3];
  for (auto byte : digest) {
    // Each byte becomes exactly two lowercase hex digits; pair holds those two plus the
    // terminator.
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

TEST(Sha1Test, MatchesTheStandardVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    Sha1Digest digest{};
    ASSERT_TRUE(ComputeSha1(c.input.data(), c.input.size(), digest));
    EXPECT_EQ(Hex(digest), c.digest);
  }
}

}  // namespace
}  // namespace plat
