/*
 * Table-driven tests that pin how CommandLine splits a raw command line: the pass-through values,
 * the tail after the program, the recognised keys with where and how each is matched, and
 * FromArgv's requoting. Each table pairs an input with all of its expected outputs, and every
 * failure prints the input.
 */
#include "stub/core/commandline.h"

#include <gtest/gtest.h>

namespace stubframework::core {
namespace {

// The passthrough value always comes first, then a space, then the passthro value, whatever their
// order on the line. With only passthro the space stays as a leading " /c", and a value whose
// quote is never closed is dropped.
TEST(CommandLine, PassThroughJoinsBothQuotedValues) {
  const struct {
    const char* raw;
    const char* passThrough;
  } cases[] = {
      {R"(stub.exe passthrough="/a /b" passthro="/c")", "/a /b /c"},
      {R"(stub.exe passthro="/c" passthrough="/a /b")", "/a /b /c"},
      {R"(stub.exe passthro="/c")", " /c"},
      {R"(stub.exe passthrough="/a /b")", "/a /b"},
      {R"(stub.exe passthrough="/a" passthro="")", "/a"},
      {R"(stub.exe passthrough="/a /b)", ""},               // no closing quote
      {R"(stub.exe passthrough="/a" passthro="/c)", "/a"},  // the shorter one unclosed
      {R"(stub.exe PASSTHROUGH="/a")", ""},                 // the key is case-sensitive
      {R"(stub.exe passthrough=/a)", ""},                   // the quote belongs to the key
      {R"(stub.exe passthrough="" passthrough="/x")", ""},  // the first occurrence counts
  };
  for (const auto& c : cases) {
    // The free function and the class must agree on every case.
    EXPECT_EQ(PassThroughFrom(c.raw), c.passThrough) << c.raw;
    EXPECT_EQ(CommandLine(c.raw).passThrough(), c.passThrough) << c.raw;
  }
}

// The tail keeps its leading separator, a space or a tab, so it can be appended straight after a
// program path; a quoted program without its closing quote gives an empty tail.
TEST(CommandLine, TailIsWhatFollowsTheProgram) {
  const struct {
    const char* raw;
    const char* tail;
  } cases[] = {
      {R"("C:\Users\me\Get Figmora.exe" RESUME=INSTALLING)", " RESUME=INSTALLING"},
      {R"("C:\stub.exe")", ""},
      {R"(C:\stub.exe)", ""},  // the unquoted path alone gives an empty tail
      {R"(C:\stub.exe /QN passthrough="/a")", R"( /QN passthrough="/a")"},
      {R"(C:\stub.exe	x=1)", "\tx=1"},
      {R"("C:\no closing quote.exe x=1)", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLine(c.raw).tail(), c.tail) << c.raw;
}

// run=1 and update=0 ignore case and count only after the first argument; /QN ignores case
// anywhere; shortcut= counts anywhere but is case-sensitive, loses its quotes and gives "" rather
// than none when empty; newVersionExitCode and parentProcessID are case-sensitive and count only
// after the first argument; the first RESUME argument wins.
TEST(CommandLine, KeysAndWhereTheyAreLookedFor) {
  const struct {
    const char* raw;
    bool runCopy;
    bool skipUpdate;
    bool silent;
    const char* shortcut;  // nullptr: none
    const char* exitCode;
    const char* parent;
    int resume;
  } cases[] = {
      {R"(stub.exe)", false, false, false, nullptr, "", "", 0},
      {R"(stub.exe run=1 update=0 /qn)", true, true, true, nullptr, "", "", 0},
      {R"(stub.exe RUN=1 UPDATE=0 /QN)", true, true, true, nullptr, "", "", 0},
      // Only after the first argument; "/QN" and "shortcut=" anywhere.
      {R"(run=1)", false, false, false, nullptr, "", "", 0},
      {R"(update=0)", false, false, false, nullptr, "", "", 0},
      {R"(/QN)", false, false, true, nullptr, "", "", 0},
      {R"(shortcut=C:\s.exe)", false, false, false, R"(C:\s.exe)", "", "", 0},
      // Whole arguments, not parts of one.
      {R"(stub.exe run=10 xupdate=0 /QNX "run=1 ")", false, false, false, nullptr, "", "", 0},
      {R"(stub.exe run=1 shortcut="C:\My Files\Get Figmora.exe")", true, false, false,
       R"(C:\My Files\Get Figmora.exe)", "", "", 0},
      {R"(stub.exe Shortcut=C:\s.exe)", false, false, false, nullptr, "", "", 0},
      {R"(stub.exe shortcut=)", false, false, false, "", "", "", 0},
      {R"(stub.exe newVersionExitCode=5 parentProcessID=42)", false, false, false, nullptr, "5",
       "42", 0},
      {R"(stub.exe newversionexitcode=5 PARENTPROCESSID=42)", false, false, false, nullptr, "", "",
       0},
      {R"(newVersionExitCode=5 x)", false, false, false, nullptr, "", "", 0},
      {R"(stub.exe run=1 resume=downloading RESUME=INSTALLING)", true, false, false, nullptr, "",
       "", 1},
      {R"(stub.exe RESUME=INSTALLING)", false, false, false, nullptr, "", "", 2},
  };
  for (const auto& c : cases) {
    const CommandLine line(c.raw);
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(line.isRunCopy(), c.runCopy);
    EXPECT_EQ(line.skipSelfUpdate(), c.skipUpdate);
    EXPECT_EQ(line.silent(), c.silent);
    // Compared as optionals, so an empty shortcut and no shortcut are told apart.
    EXPECT_EQ(line.shortcut(), c.shortcut ? std::optional<std::string>(c.shortcut) : std::nullopt);
    EXPECT_EQ(line.newVersionExitCode(), c.exitCode);
    EXPECT_EQ(line.parentProcessId(), c.parent);
    EXPECT_EQ(line.resumeMode(), c.resume);
  }
}

// The tail quotes any argument with a space or quote, escapes an inner quote as \", and writes an
// empty argument as "".
TEST(CommandLine, FromArgvKeepsEveryArgumentAndAUsefulTail) {
  const struct {
    std::vector<std::string> argv;
    const char* tail;
  } cases[] = {
      {{"/opt/stub/webstub"}, ""},
      {{"/opt/stub/webstub", "run=1"}, " run=1"},
      {{"/home/me/My Downloads/webstub", "shortcut=/a b/c", "x\"y"}, R"( "shortcut=/a b/c" "x\"y")"},
      {{"/opt/webstub", ""}, R"( "")"},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    // FromArgv takes char**, so the const strings are cast; c.argv keeps them alive through the
    // loop body.
    for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    const CommandLine line = CommandLine::FromArgv(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.args(), c.argv) << line.raw();
    EXPECT_EQ(line.tail(), c.tail) << line.raw();
    // The tail put behind the program again gives the same arguments.
    EXPECT_EQ(CommandLine("prog" + line.tail()).args().size(), c.argv.size()) << line.raw();
  }
}

}  // namespace
}  // namespace stubframework::core
