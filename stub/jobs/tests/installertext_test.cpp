// The installer's parameter text and what its exit codes mean to the page.
#include <gtest/gtest.h>

#include "plat/process.h"
#include "stub/jobs/installertext.h"
#include "stub/jobs/installjob.h"

namespace stubframework::jobs {
namespace {

// Each recognised installer exit code maps to its own page status; every other code, including 1,
// 1620, 194 and the all-ones 0xFFFFFFFF, falls to status 1.
TEST(MapInstallerExitCode, EveryWellKnownCodeAndTheRest) {
  const struct {
    unsigned code;
    int status;
  } cases[] = {{0, 0},     {1602, 9},  {1603, 4},  {1618, 10}, {1638, 15}, {1641, 11},
               {3010, 11}, {20000, 19}, {1, 1},    {1620, 1},  {194, 1},   {0xFFFFFFFFu, 1}};
  // Streaming the code into the failure message names the failing row.
  for (const auto& c : cases) EXPECT_EQ(MapInstallerExitCode(c.code), c.status) << c.code;
}

// Each code first goes through plat::ExitStatusSeen, so the lookup is checked on the value a
// waiting parent gets rather than on the raw code; the seen values 1, 2, 127 and 137 are not
// recognised.
TEST(WellKnownExitCode, RecognisesTheCodesByWhatAParentSees) {
  for (unsigned code : {1602u, 1603u, 1618u, 1638u, 1641u, 3010u, 20000u})
    EXPECT_EQ(WellKnownExitCode(plat::ExitStatusSeen(static_cast<int>(code))), code) << code;
  for (int seen : {1, 2, 127, 137})
    EXPECT_EQ(WellKnownExitCode(seen), std::nullopt) << seen;
}

// The pass-through text comes first, then the page's text after one space, and " /qn" is added
// only when silent. The second case shows that an empty pass-through still leaves the separating
// space.
TEST(InstallerParameters, PassThroughThenThePageThenSilence) {
  EXPECT_EQ(InstallerParameters("A=1", "B=2", false), "A=1 B=2");
  EXPECT_EQ(InstallerParameters("", "B=2", true), " B=2 /qn");
}

// Matching ignores case and takes the switch together with any characters attached to it (the "*v"
// after "/l", the "x" in "/lx"). It keeps the next word and the surrounding spaces, so "A=1 /QN
// B=2" keeps two spaces. "/l" inside "INSTALLDIR=/opt/lib" is not a switch, and an empty name
// removes nothing.
TEST(RemoveSwitch, TakesTheSwitchWithWhatIsAttachedButNoOtherWord) {
  const struct {
    const char* text;
    const char* name;
    const char* expected;
  } cases[] = {
      {"/l*v $LOGFILE$ P=1", "/l", " $LOGFILE$ P=1"},
      {"/L*V log P=1 /lx", "/l", " log P=1 "},
      {"INSTALLDIR=/opt/lib /qn", "/l", "INSTALLDIR=/opt/lib /qn"},
      {"A=1 /QN B=2", "/qn", "A=1  B=2"},
      {"$LOGFILE$", "$LOGFILE$", ""},
      {"nothing", "", "nothing"},
  };
  // Each case works on its own copy, because RemoveSwitch edits the string in place.
  for (const auto& c : cases) {
    std::string text = c.text;
    RemoveSwitch(text, c.name);
    EXPECT_EQ(text, c.expected) << c.text << " without " << c.name;
  }
}

// The name must be a whole space-separated argument, in any case. An argument that only contains
// it ("A=/qn"), or a quoted argument that also holds other words, does not count.
TEST(HasSwitch, OnlyAWholeArgumentInAnyCase) {
  EXPECT_TRUE(HasSwitch("A=1 /qn", "/QN"));
  EXPECT_TRUE(HasSwitch("/Qn", "/QN"));
  EXPECT_FALSE(HasSwitch("A=/qn", "/QN"));
  EXPECT_FALSE(HasSwitch("\"/qn x\"", "/QN"));
}

// Fields may come in any order and words that are not "n: value" pairs, such as "junk", are
// skipped. Fields that are not given read as 0, as field 3 does in the second case.
TEST(ParseProgressFields, NumberedFieldsAnyOrderMissingAreZero) {
  const ProgressFields all = ParseProgressFields("1: 2 2: 4096 3: 1 4: 7");
  EXPECT_EQ(all.field[1], 2);
  EXPECT_EQ(all.field[2], 4096);
  EXPECT_EQ(all.field[3], 1);
  EXPECT_EQ(all.field[4], 7);
  const ProgressFields some = ParseProgressFields("2: 5 1: 0 junk 9: 3");
  EXPECT_EQ(some.field[1], 0);
  EXPECT_EQ(some.field[2], 5);
  EXPECT_EQ(some.field[3], 0);
}

}  // namespace
}  // namespace stubframework::jobs
