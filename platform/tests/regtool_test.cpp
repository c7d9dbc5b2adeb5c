// regtool end to end through its binary: output layout, .reg round trips and refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plat/registry.h"
#include "sandbox.h"
#include "testfiles.h"

namespace plat::reg {
namespace {

namespace fs = std::filesystem;

// What one run of regtool left: its exit code, or -1 when it did not exit normally, and everything
// it wrote to standard output and standard error.
struct Result {
  int code;
  std::string out;
  std::string err;
};

// Wraps an argument in single quotes for the shell and writes each quote inside as '\'' (close,
// escaped quote, reopen). So it's becomes 'it'\''s', and backslashes, spaces and line breaks reach
// regtool unchanged.
std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

using plat::testing::ReadFile;

// Commands go through the real binary, while Read and Dump inspect the hives through the API, so
// what regtool stores is checked separately from what it prints.
class RegtoolTest : public ::testing::Test {
 protected:
  // Runs regtool with no terminal on its input, as in a script.
  Result Run(const std::vector<std::string>& args) {
    // BIN_DIR comes from the build; std::system hands the whole line to the shell, hence the
    // quoting.
    std::string command = std::string(BIN_DIR) + "/regtool";
    for (const auto& a : args) command += " " + Quoted(a);
    const std::string out = sandbox_.path("out.txt"), err = sandbox_.path("err.txt");
    // Both outputs go to files in the sandbox, replaced on every run. Standard input from
    // /dev/null means no question can be answered, which the delete refusals in
    // RefusesBadInputAndChangesNothing depend on.
    command += " >" + out + " 2>" + err + " </dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so it is decoded; a run ended by a
    // signal reads as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  }

  // Always reads CurrentUser in the default view. A failure is recorded without stopping and the
  // default Value comes back, so the caller's comparison fails too.
  static Value Read(const std::string& path, const std::string& name) {
    Key key;
    Value v;
    EXPECT_EQ(kSuccess, Key::Open(Root::CurrentUser, path, Access::Read, View::Default, key));
    EXPECT_EQ(kSuccess, key.QueryValue(name, v)) << name;
    return v;
  }

  // The whole tree below a key as text, through the API.
  static void Dump(const Key& key, std::string& out) {
    // Each key prints as its full name, then one line per value with its name, numeric type and
    // every data byte, then each subkey in SubKeyNames order, recursively. Two dumps are equal
    // only if names, types, bytes and orders all match.
    out += "[" + key.FullName() + "]\n";
    std::string name;
    Value v;
    // Stops at the first status other than kSuccess, which past the end is kNoMoreItems.
    for (std::uint32_t i = 0; key.EnumValue(i, name, &v) == kSuccess; ++i) {
      out += name + ":" + std::to_string(static_cast<int>(v.type)) + ":";
      for (auto b : v.data) out += std::to_string(b) + ",";
      out += "\n";
    }
    std::vector<std::string> subKeys;
    EXPECT_EQ(kSuccess, key.SubKeyNames(subKeys));
    for (const auto& sub : subKeys) {
      Key child;
      EXPECT_EQ(kSuccess, key.OpenSub(sub, Access::Read, child));
      Dump(child, out);
    }
  }
  // A key that cannot be opened dumps as the word missing, so deletions can be compared against a
  // literal.
  static std::string Dump(const std::string& path) {
    Key key;
    std::string out;
    if (Key::Open(Root::CurrentUser, path, Access::Read, View::Default, key) != kSuccess)
      return "missing";
    Dump(key, out);
    return out;
  }

  testing::Sandbox sandbox_;
};

// Standard output of a successful add, delete, export or import.
constexpr const char* kOk = "The operation completed successfully.\n";
// Standard error when query or delete finds no such key or value.
constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";

// Each case adds a fresh value, checks the stored bytes through the API, then queries it with the
// path in lower case; the output names the key by its long root and stored spelling. DWORDs show
// as unpadded lower-case hex, so 42 is 0x2a; binaries show as upper-case hex; multi-strings are
// joined by a literal \0 unless /s names another separator.
TEST_F(RegtoolTest, AddThenQueryEveryType) {
  struct Case {
    std::vector<std::string> add;  // after /v NAME
    const char* line;              // the query line after the name
    Value stored;
  };
  const Case cases[] = {
      {{"/d", "hello world"}, "REG_SZ    hello world", Value::String("hello world")},
      {{"/t", "REG_EXPAND_SZ", "/d", "%HOME%\\x"}, "REG_EXPAND_SZ    %HOME%\\x",
       Value::String("%HOME%\\x", ValueType::ExpandSz)},
      {{"/t", "REG_DWORD", "/d", "42"}, "REG_DWORD    0x2a", Value::Dword(42)},
      {{"/t", "reg_dword", "/d", "0xFFFFFFFF"}, "REG_DWORD    0xffffffff", Value::Dword(0xFFFFFFFF)},
      {{"/t", "REG_QWORD", "/d", "0x1122334455667788"}, "REG_QWORD    0x1122334455667788",
       Value::Qword(0x1122334455667788ull)},
      {{"/t", "REG_BINARY", "/d", "00ff10"}, "REG_BINARY    00FF10", Value::Binary({0, 255, 16})},
      {{"/t", "REG_MULTI_SZ", "/d", "a\\0b c"}, "REG_MULTI_SZ    a\\0b c",
       Value::MultiString({"a", "b c"})},
      {{"/t", "REG_MULTI_SZ", "/s", ";", "/d", "x;y"}, "REG_MULTI_SZ    x\\0y",
       Value::MultiString({"x", "y"})},
      {{"/t", "REG_DWORD_BIG_ENDIAN", "/d", "0x01020304"}, "REG_DWORD_BIG_ENDIAN    0x1020304",
       Value::Binary({1, 2, 3, 4}, ValueType::DwordBigEndian)},
      {{"/t", "REG_DWORD_BIG_ENDIAN", "/d", "4294967294"}, "REG_DWORD_BIG_ENDIAN    0xfffffffe",
       Value::Binary({0xFF, 0xFF, 0xFF, 0xFE}, ValueType::DwordBigEndian)},
      {{"/t", "REG_NONE"}, "REG_NONE    ", Value::Binary({}, ValueType::None)},
      // Text for REG_NONE is stored as the UTF-16LE string with its terminator.
      {{"/t", "REG_NONE", "/d", "ab"}, "REG_NONE    610062000000",
       Value::Binary({'a', 0, 'b', 0, 0, 0}, ValueType::None)},
      {{"/t", "REG_NONE", "/d", ""}, "REG_NONE    0000", Value::Binary({0, 0}, ValueType::None)},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "v" + std::to_string(n++);
    // Every name is new, so no overwrite question arises and /f is not needed.
    std::vector<std::string> args{"add", "HKCU\\Software\\T", "/v", name};
    args.insert(args.end(), c.add.begin(), c.add.end());
    const Result add = Run(args);
    ASSERT_EQ(0, add.code) << add.err;
    EXPECT_EQ(kOk, add.out);
    EXPECT_EQ(c.stored, Read("Software\\T", name)) << c.line;
    const Result query = Run({"query", "hkcu\\software\\t", "/v", name});
    EXPECT_EQ(0, query.code);
    // Query output is a blank line, the full key name, each value indented four spaces with four
    // spaces between name, type and data, and a closing blank line.
    EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\T\n    " + name + "    " + c.line + "\n\n", query.out);
  }
}

// Without /s, query prints the values in the order they were set, the default shown as (Default),
// then a blank line and each subkey's full name in upper-cased order, A before b. With /s each
// subkey becomes its own block with its values, and /ve prints only the default.
TEST_F(RegtoolTest, QueryListsValuesThenSubkeysAndRecurses) {
  Key key;
  ASSERT_EQ(kSuccess, Key::Create(Root::CurrentUser, "Software\\Q", Access::Write, View::Default, key));
  ASSERT_EQ(kSuccess, key.SetValue("", Value::String("def")));
  ASSERT_EQ(kSuccess, key.SetValue("n", Value::Dword(1)));
  Key sub;
  ASSERT_EQ(kSuccess, key.CreateSub("b", Access::Write, sub));
  ASSERT_EQ(kSuccess, sub.SetValue("x", Value::String("y")));
  ASSERT_EQ(kSuccess, key.CreateSub("A", Access::Write, sub));

  EXPECT_EQ(
      "\nHKEY_CURRENT_USER\\Software\\Q\n"
      "    (Default)    REG_SZ    def\n"
      "    n    REG_DWORD    0x1\n"
      "\n"
      "HKEY_CURRENT_USER\\Software\\Q\\A\n"
      "HKEY_CURRENT_USER\\Software\\Q\\b\n",
      Run({"query", "HKEY_CURRENT_USER\\Software\\Q"}).out);
  EXPECT_EQ(
      "\nHKEY_CURRENT_USER\\Software\\Q\n"
      "    (Default)    REG_SZ    def\n"
      "    n    REG_DWORD    0x1\n"
      "\n"
      "HKEY_CURRENT_USER\\Software\\Q\\A\n"
      "\n"
      "HKEY_CURRENT_USER\\Software\\Q\\b\n"
      "    x    REG_SZ    y\n"
      "\n",
      Run({"query", "HKCU\\Software\\Q", "/s"}).out);
  EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\Q\n    (Default)    REG_SZ    def\n\n",
            Run({"query", "HKCU\\Software\\Q", "/ve"}).out);
}

// Each refused command exits 1 with its exact message on standard error. Afterwards keep still
// holds 7, the roots hold no values and Software\Missing does not exist, so no refusal writes
// anything. 4294967296 is 2^32, one past the largest DWORD; /REG:64 repeats /reg:64 and -f repeats
// /f.
TEST_F(RegtoolTest, RefusesBadInputAndChangesNothing) {
  ASSERT_EQ(0, Run({"add", "HKCU\\Software\\Bad", "/v", "keep", "/t", "REG_DWORD", "/d", "7"}).code);
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"query", "HKCU\\Software\\Missing"}, kNotFound},
      {{"query", "HKCU\\Software\\Bad", "/v", "nope"}, kNotFound},
      {{"add", "HKCU\\Software\\Bad", "/v", "keep", "/t", "REG_DWORD", "/d", "abc"},
       "ERROR: Invalid data \"abc\" for REG_DWORD.\n"},
      {{"add", "HKCU\\Software\\Bad", "/v", "keep", "/t", "REG_DWORD", "/d", "4294967296"},
       "ERROR: Invalid data \"4294967296\" for REG_DWORD.\n"},
      {{"add", "HKCU\\Software\\Bad", "/v", "keep", "/t", "REG_BINARY", "/d", "abc"},
       "ERROR: Invalid data \"abc\" for REG_BINARY.\n"},
      {{"add", "HKCU\\Software\\Bad", "/v", "keep", "/t", "REG_TEXT", "/d", "1"},
       "ERROR: Invalid type REG_TEXT. Type \"regtool add /?\" for the types.\n"},
      {{"add", "HKXY\\Software\\Bad"}, "ERROR: Invalid key name.\n"},
      {{"add", "HKCU\\Software\\Bad", "/v", "keep", "/d", "overwritten"},
       "ERROR: Value keep exists; add /f to overwrite it.\n"},
      {{"add", "HKCU\\Software\\Bad", "/v"}, "ERROR: Invalid syntax. /V needs an argument.\n"},
      {{"add", "HKCU\\Software\\Bad", "/q"}, "ERROR: Invalid syntax. Unknown switch /q.\n"},
      {{"delete", "HKCU\\Software\\Bad"},
       "ERROR: Deleting HKCU\\Software\\Bad needs /f when nobody can be asked.\n"},
      {{"delete", "HKCU\\Software\\Bad", "/v", "keep"},
       "ERROR: Deleting the registry value keep needs /f when nobody can be asked.\n"},
      {{"delete", "HKCU"}, "ERROR: Invalid key name.\n"},
      // Switches that repeat or exclude each other.
      {{"add", "HKCU\\Software\\Bad", "/v", "a", "/ve", "/f"},
       "ERROR: Invalid syntax. /ve repeats or contradicts an earlier switch.\n"},
      {{"add", "HKCU\\Software\\Bad", "/ve", "/v", "a", "/f"},
       "ERROR: Invalid syntax. /v repeats or contradicts an earlier switch.\n"},
      {{"add", "HKCU\\Software\\Bad", "/v", "a", "/v", "b", "/f"},
       "ERROR: Invalid syntax. /v repeats or contradicts an earlier switch.\n"},
      {{"add", "HKCU\\Software\\Bad", "/v", "a", "/reg:32", "/reg:64", "/f"},
       "ERROR: Invalid syntax. /reg:64 repeats or contradicts an earlier switch.\n"},
      {{"query", "HKCU\\Software\\Bad", "/reg:64", "/REG:64"},
       "ERROR: Invalid syntax. /REG:64 repeats or contradicts an earlier switch.\n"},
      {{"delete", "HKCU\\Software\\Bad", "/v", "keep", "/f", "-f"},
       "ERROR: Invalid syntax. -f repeats or contradicts an earlier switch.\n"},
      {{"delete", "HKCU\\Software\\Bad", "/v", "keep", "/va", "/f"},
       "ERROR: Invalid syntax. /va cannot be combined with /v or /ve.\n"},
      // The roots hold no values.
      {{"add", "HKLM", "/v", "x", "/d", "1", "/f"},
       "ERROR: Invalid key name. A root key holds no values.\n"},
      {{"add", "HKEY_CURRENT_USER\\", "/ve", "/d", "1", "/f"},
       "ERROR: Invalid key name. A root key holds no values.\n"},
      {{"add", "HKCU", "/t", "REG_DWORD", "/d", "1", "/f"},
       "ERROR: Invalid key name. A root key holds no values.\n"},
      {{"delete", "HKCU", "/va", "/f"}, "ERROR: Invalid key name. A root key holds no values.\n"},
      {{"frobnicate"}, "ERROR: Invalid operation frobnicate. Type \"regtool --help\" for usage.\n"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    // The first and last arguments identify the case when it fails.
    EXPECT_EQ(1, r.code) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(c.error, r.err);
  }
  EXPECT_EQ(Value::Dword(7), Read("Software\\Bad", "keep"));
  // The root-value cases must have written nothing at either root.
  for (Root root : {Root::LocalMachine, Root::CurrentUser}) {
    Key key;
    std::vector<std::string> names;
    ASSERT_EQ(kSuccess, Key::Open(root, "", Access::Read, View::Default, key));
    ASSERT_EQ(kSuccess, key.ValueNames(names));
    EXPECT_TRUE(names.empty()) << RootName(root);
  }
  // An immediately invoked lambda keeps the throwaway handle out of the test's scope.
  EXPECT_EQ(kFileNotFound, [] {
    Key k;
    return Key::Open(Root::CurrentUser, "Software\\Missing", Access::Read, View::Default, k);
  }());
}

// Value names match without case, so /v B deletes b, and /va clears every value but keeps the key.
// Deleting the absent default a second time exits 1, and deleting the key removes its whole
// subtree, so a second delete reports kNotFound.
TEST_F(RegtoolTest, DeletesValuesAndKeys) {
  for (const char* v : {"a", "b", "c"})
    ASSERT_EQ(0, Run({"add", "HKCU\\Software\\D\\Sub", "/v", v, "/d", "1"}).code);
  ASSERT_EQ(0, Run({"add", "HKCU\\Software\\D", "/ve", "/d", "x"}).code);

  EXPECT_EQ(kOk, Run({"delete", "HKCU\\Software\\D\\Sub", "/v", "B", "/f"}).out);
  Key sub;
  std::vector<std::string> names;
  ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "Software\\D\\Sub", Access::Read, View::Default, sub));
  ASSERT_EQ(kSuccess, sub.ValueNames(names));
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), names);

  EXPECT_EQ(0, Run({"delete", "HKCU\\Software\\D\\Sub", "/va", "/f"}).code);
  // The handle opened before /va still reads the current values, as written by the separate
  // regtool process.
  ASSERT_EQ(kSuccess, sub.ValueNames(names));
  EXPECT_TRUE(names.empty());

  EXPECT_EQ(0, Run({"delete", "HKCU\\Software\\D", "/ve", "/f"}).code);
  EXPECT_EQ(1, Run({"delete", "HKCU\\Software\\D", "/ve", "/f"}).code);  // gone already

  EXPECT_EQ(kOk, Run({"delete", "HKCU\\Software\\D", "/f"}).out);
  EXPECT_EQ("missing", Dump("Software\\D"));
  EXPECT_EQ(kNotFound, Run({"delete", "HKCU\\Software\\D", "/f"}).err);
}

// The tree is dumped, exported, deleted, imported and dumped again, and the two dumps must match.
// So every type, the order of values and subkeys, and odd data such as a two-byte DWORD survive
// the .reg file unchanged.
TEST_F(RegtoolTest, ExportThenImportGivesTheSameTree) {
  Key key;
  ASSERT_EQ(kSuccess, Key::Create(Root::CurrentUser, "Software\\Ex", Access::Write, View::Default, key));
  std::vector<std::uint8_t> longData(200);
  for (std::size_t i = 0; i < longData.size(); ++i) longData[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(kSuccess, key.SetValue("", Value::String("default")));
  ASSERT_EQ(kSuccess, key.SetValue("quote \" and \\ back", Value::String("C:\\Path \"x\"")));
  ASSERT_EQ(kSuccess, key.SetValue("Ünïcödé 名前", Value::String("値 ✓")));
  ASSERT_EQ(kSuccess, key.SetValue("two lines", Value::String("a\nb")));
  ASSERT_EQ(kSuccess, key.SetValue("dword", Value::Dword(0x12AB)));
  ASSERT_EQ(kSuccess, key.SetValue("qword", Value::Qword(1ull << 40)));
  ASSERT_EQ(kSuccess, key.SetValue("long", Value::Binary(longData)));
  ASSERT_EQ(kSuccess, key.SetValue("multi", Value::MultiString({"x", "y"})));
  ASSERT_EQ(kSuccess, key.SetValue("expand", Value::String("%PATH%", ValueType::ExpandSz)));
  ASSERT_EQ(kSuccess, key.SetValue("none", Value::Binary({1}, ValueType::None)));
  ASSERT_EQ(kSuccess, key.SetValue("odd dword", Value::Binary({1, 2}, ValueType::Dword)));
  Key sub;
  ASSERT_EQ(kSuccess, key.CreateSub("Child\\Grandchild", Access::Write, sub));
  ASSERT_EQ(kSuccess, sub.SetValue("deep", Value::String("yes")));
  const std::string before = Dump("Software\\Ex");

  const std::string file = sandbox_.path("ex.reg");
  const Result exported = Run({"export", "HKCU\\Software\\Ex", file});
  ASSERT_EQ(0, exported.code) << exported.err;
  EXPECT_EQ(kOk, exported.out);

  // UTF-16LE with a byte-order mark, CRLF lines, none wider than 80 columns.
  const std::string bytes = ReadFile(file);
  // At least two bytes are required, so the byte-order mark check and the decoding below have
  // something to read.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
  // The file after its byte-order mark is read as REG_SZ data, so AsString does the UTF-16LE
  // decoding and stops at the first NUL.
  const Value asText = Value::Binary({bytes.begin() + 2, bytes.end()}, ValueType::Sz);
  const std::string text = *asText.AsString();
  // rfind with position 0 is a prefix check: the header, a blank line, then the key line.
  EXPECT_EQ(0u, text.rfind("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ex]\r\n", 0));
  EXPECT_NE(std::string::npos, text.find("\r\n@=\"default\"\r\n"));
  // Inside quotes, each quote and backslash is escaped with a backslash, in names and data alike.
  EXPECT_NE(std::string::npos, text.find("\r\n\"quote \\\" and \\\\ back\"=\"C:\\\\Path \\\"x\\\"\"\r\n"));
  // A DWORD is written as eight lower-case hexadecimal digits, so 0x12AB becomes 000012ab.
  EXPECT_NE(std::string::npos, text.find("\r\n\"dword\"=dword:000012ab\r\n"));
  // A multi-string is written as hex(7) bytes of its UTF-16LE form, with the entry terminators and
  // the final empty one included.
  EXPECT_NE(std::string::npos, text.find("\r\n\"multi\"=hex(7):78,00,00,00,79,00,00,00,00,00\r\n"));
  std::istringstream lines(text);
  // getline splits at LF, so every piece must still end in CR; a bare LF would leave a piece
  // without it. The 80-column limit leaves the CR out.
  for (std::string line; std::getline(lines, line);) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ('\r', line.back());
    EXPECT_LE(line.size() - 1, 80u) << line;
  }

  ASSERT_EQ(0, Run({"delete", "HKCU\\Software\\Ex", "/f"}).code);
  ASSERT_EQ("missing", Dump("Software\\Ex"));
  const Result imported = Run({"import", file});
  ASSERT_EQ(0, imported.code) << imported.err;
  EXPECT_EQ(kOk, imported.out);
  EXPECT_EQ(before, Dump("Software\\Ex"));
}

TEST_F(RegtoolTest, ExportThenImportKeepsOddNamesAndData) {
  // Names and data a line-by-line reader could take for something else.
  const std::vector<std::pair<std::string, Value>> values = {
      {"", Value::String("the default")},
      {"@", Value::String("at")},
      {"two\nlines", Value::String("x")},
      {"crlf\r\nname", Value::String("x")},
      {"lone\rcr", Value::String("x")},
      {"ends with a break\n", Value::String("x")},
      {"\nstarts with a break", Value::String("x")},
      {"spaces \n  around", Value::String("x")},
      {"x\n[HKEY_CURRENT_USER\\Software\\Elsewhere]", Value::String("x")},
      {"x\n\"y\"=\"z\"", Value::String("x")},
      {"x\n; not a comment\n", Value::String("x")},
      {"back\\slash\\", Value::String("C:\\dir\\")},
      {"trailing backslash\\\nthen a line", Value::String("x")},
      {"quote \"q\"", Value::String("\"quoted\"")},
      {"a=b", Value::String("c=d")},
      {"semi;colon", Value::String("x ; y")},
      {"Ünïcödé 名前 😀", Value::String("値 ✓ 😀")},
      {"text with breaks", Value::String("line 1\r\nline 2\n")},
      {"empty", Value::String("")},
      {"multi", Value::MultiString({"a\nb", "c\\d", "\"e\""})},
  };
  Key key;
  ASSERT_EQ(kSuccess, Key::Create(Root::CurrentUser, "Software\\Odd\\Sub", Access::Write,
                                  View::Default, key));
  for (const auto& [name, value] : values) ASSERT_EQ(kSuccess, key.SetValue(name, value));
  const std::string before = Dump("Software\\Odd");

  const std::string file = sandbox_.path("odd.reg");
  ASSERT_EQ(0, Run({"export", "HKCU\\Software\\Odd", file}).code);
  ASSERT_EQ(0, Run({"delete", "HKCU\\Software\\Odd", "/f"}).code);
  const Result imported = Run({"import", file});
  ASSERT_EQ(0, imported.code) << imported.err;
  EXPECT_EQ(before, Dump("Software\\Odd"));
  // One value name carries a copy of this section header; importing it as a header would have
  // created this key.
  EXPECT_EQ("missing", Dump("Software\\Elsewhere"));
  // Each value is also compared one by one, so a failure names the value instead of only showing
  // two long dumps that differ.
  for (const auto& [name, value] : values) EXPECT_EQ(value, Read("Software\\Odd\\Sub", name)) << name;
}

// Each body sits between a key line and a final "last" value and is imported once with LF and once
// with CRLF endings. Reading "last" back shows the parser found its way out of each case, and a
// count of expected plus one shows that no comment line became a value.
TEST_F(RegtoolTest, ImportFollowsTheCommentRules) {
  struct Case {
    const char* name;
    std::string body;  // after the header and the key line
    std::vector<std::pair<std::string, Value>> expected;
  };
  const Case cases[] = {
      {"a comment ending in a backslash continues nothing",
       "; see C:\\Temp\\\n\"after\"=\"kept\"\n", {{"after", Value::String("kept")}}},
      {"so does one inside a key section",
       "\"a\"=\"1\"\n;\\\n\"b\"=dword:00000002\n",
       {{"a", Value::String("1")}, {"b", Value::Dword(2)}}},
      {"trailing comments after every kind of data",
       "\"s\"=\"x;y\" ; a note\n\"d\"=dword:0000000a ;note\n\"h\"=hex:01,02 ; note\n"
       "\"e\"=hex(2):41,00,00,00;note\n",
       {{"s", Value::String("x;y")},
        {"d", Value::Dword(10)},
        {"h", Value::Binary({1, 2})},
        {"e", Value::String("A", ValueType::ExpandSz)}}},
      {"comment and blank lines inside a hexadecimal list",
       "\"h\"=hex:01,02,\\\n; between\n\n  03,\\ ; after the backslash\n  ;\\\n  04\n\"next\"=\"n\"\n",
       {{"h", Value::Binary({1, 2, 3, 4})}, {"next", Value::String("n")}}},
      {"a comment ending in a backslash after the last byte",
       "\"h\"=hex:01,02 ; done\\\n\"next\"=\"n\"\n",
       {{"h", Value::Binary({1, 2})}, {"next", Value::String("n")}}},
      {"a semicolon in a name is no comment",
       "\"a;b\"=\"1\"\n", {{"a;b", Value::String("1")}}},
  };
  const std::string file = sandbox_.path("comments.reg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* ending : {"\n", "\r\n"}) {
      std::string content = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Cm]\n" +
                            c.body + "\"last\"=\"end\"\n";
      std::string text;
      // Every LF becomes the chosen ending, header included.
      for (char ch : content) text += ch == '\n' ? std::string(ending) : std::string(1, ch);
      // Binary mode and truncation write exactly these bytes over whatever the previous round
      // left.
      std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
      const Result r = Run({"import", file});
      ASSERT_EQ(0, r.code) << r.err;
      for (const auto& [name, value] : c.expected) EXPECT_EQ(value, Read("Software\\Cm", name));
      EXPECT_EQ(Value::String("end"), Read("Software\\Cm", "last"));
      Key key;
      std::vector<std::string> names;
      ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "Software\\Cm", Access::Read, View::Default, key));
      ASSERT_EQ(kSuccess, key.ValueNames(names));
      EXPECT_EQ(c.expected.size() + 1, names.size());
      // Deleting the key lets the next round's value count start from zero.
      ASSERT_EQ(0, Run({"delete", "HKCU\\Software\\Cm", "/f"}).code);
    }
  }
}

// Only the key is created, and a repeat with /f succeeds again. A default that was never set is
// shown by /ve as (value not set), while ValueNames stays empty.
TEST_F(RegtoolTest, AddWithoutAValueCreatesOnlyTheKey) {
  ASSERT_EQ(kOk, Run({"add", "HKCU\\Software\\Bare\\Key"}).out);
  ASSERT_EQ(kOk, Run({"add", "HKCU\\Software\\Bare\\Key", "/f"}).out);
  Key key;
  std::vector<std::string> names;
  ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "Software\\Bare\\Key", Access::Read, View::Default, key));
  ASSERT_EQ(kSuccess, key.ValueNames(names));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\Bare\\Key\n    (Default)    REG_SZ    (value not set)\n\n",
            Run({"query", "HKCU\\Software\\Bare\\Key", "/ve"}).out);
}

// /v matches names without case in every script, so äRGER finds Ärger and ÄRGER but not Arger.
// With /s the search descends into subkeys and ends with a count line; without /s only the named
// key is searched.
TEST_F(RegtoolTest, QueryMatchesNamesWithoutCaseInEveryScript) {
  ASSERT_EQ(0, Run({"add", "HKCU\\Software\\Case", "/v", "Ärger", "/d", "1"}).code);
  ASSERT_EQ(0, Run({"add", "HKCU\\Software\\Case\\Sub", "/v", "ÄRGER", "/d", "2"}).code);
  ASSERT_EQ(0, Run({"add", "HKCU\\Software\\Case\\Sub", "/v", "Arger", "/d", "3"}).code);
  EXPECT_EQ(
      "\nHKEY_CURRENT_USER\\Software\\Case\n    Ärger    REG_SZ    1\n\n"
      "HKEY_CURRENT_USER\\Software\\Case\\Sub\n    ÄRGER    REG_SZ    2\n\n"
      "End of search: 2 match(es) found.\n",
      Run({"query", "HKCU\\Software\\Case", "/v", "äRGER", "/s"}).out);
  EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\Case\n    Ärger    REG_SZ    1\n\n",
            Run({"query", "HKCU\\Software\\Case", "/v", "äRGER"}).out);
}

// Both formats are read: UTF-8 with a byte-order mark under the version 5.00 header, and the
// REGEDIT4 header with CRLF, where hex(2) bytes are single-byte text. A value set to - is deleted,
// a [-key] line deletes the key, and a trailing backslash continues a hex list. The second case
// deletes what the first already removed and still succeeds.
TEST_F(RegtoolTest, ImportReadsUtf8AndRegedit4WithDeletions) {
  ASSERT_EQ(0, Run({"add", "HKCU\\Software\\Im\\Old", "/v", "x", "/d", "1"}).code);
  ASSERT_EQ(0, Run({"add", "HKCU\\Software\\Im", "/v", "gone", "/d", "1"}).code);
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"utf-8 version 5",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
       "; a comment\n"
       "[HKEY_CURRENT_USER\\Software\\Im]\n"
       "\"gone\"=-\n"
       "\"text\"=\"grüße\"\n"
       "\"bin\"=hex:01,\\\n  02,03\n"
       "[-HKEY_CURRENT_USER\\Software\\Im\\Old]\n"},
      {"regedit4",
       "REGEDIT4\r\n\r\n"
       "[HKEY_CURRENT_USER\\Software\\Im]\r\n"
       "\"gone\"=-\r\n"
       "\"text\"=\"grüße\"\r\n"
       "\"bin\"=hex:01,02,03\r\n"
       "\"ansi\"=hex(2):41,42,00\r\n"
       "[-HKEY_CURRENT_USER\\Software\\Im\\Old]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = sandbox_.path("in.reg");
    std::ofstream(file, std::ios::binary) << c.content;
    const Result r = Run({"import", file});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(Value::String("grüße"), Read("Software\\Im", "text"));
    EXPECT_EQ(Value::Binary({1, 2, 3}), Read("Software\\Im", "bin"));
    Key im;
    Value v;
    ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "Software\\Im", Access::Read, View::Default, im));
    EXPECT_EQ(kFileNotFound, im.QueryValue("gone", v));
    EXPECT_EQ("missing", Dump("Software\\Im\\Old"));
  }
  // Only the second case sets ansi, so it is checked after the loop.
  EXPECT_EQ(Value::String("AB", ValueType::ExpandSz), Read("Software\\Im", "ansi"));
}

// Every case has an error somewhere, and Software\New must not exist afterwards, even where a
// valid "a" comes before the bad line, so the whole file is checked before anything is written.
// The reported Line N counts the header as 1.
TEST_F(RegtoolTest, ImportChecksTheWholeFileFirst) {
  struct Case {
    std::string content;
    const char* error;
  };
  const Case cases[] = {
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\New]\n\"a\"=\"1\"\n"
       "\"b\"=dword:xyz\n",
       "ERROR: Line 4: \"xyz\" is not a dword.\n"},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\New]\n\"a\"=hex:1,2\n",
       "ERROR: Line 3: \"1\" is not a hexadecimal byte.\n"},
      {"Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\Software\\New]\n",
       "ERROR: Line 2: Invalid key name. (HKEY_NOWHERE\\Software\\New)\n"},
      {"Windows Registry Editor Version 5.00\n\"a\"=\"1\"\n",
       "ERROR: Line 2: a value outside of a key section.\n"},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\New]\n\"a\"=\"1\"\n"
       "[HKEY_CURRENT_USER]\n\"b\"=\"2\"\n",
       "ERROR: Line 5: a root key holds no values.\n"},
      {"[HKEY_CURRENT_USER\\Software\\New]\n", "ERROR: The file is not a registry script.\n"},
  };
  const std::string file = sandbox_.path("bad.reg");
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary) << c.content;
    const Result r = Run({"import", file});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(c.error, r.err);
    EXPECT_EQ("missing", Dump("Software\\New"));
  }
}

// Each path that cannot be opened is reported with the system's reason: a missing file or folder
// as not found, and the sandbox folder itself as access denied.
TEST_F(RegtoolTest, ImportNamesAFileItCannotOpen) {
  // A path at the file system's root looks like a switch; it is still the file.
  const std::string atRoot = "/regtool-missing-" + fs::path(sandbox_.root()).filename().string();
  ASSERT_FALSE(fs::exists(atRoot));
  struct Case {
    std::string file;
    std::string reason;
  };
  const Case cases[] = {
      {sandbox_.path("none.reg"), "The system cannot find the file specified."},
      {atRoot, "The system cannot find the file specified."},
      {sandbox_.path("none/x.reg"), "The system cannot find the file specified."},
      {sandbox_.root(), "Access is denied."},
  };
  for (const auto& c : cases) {
    const Result r = Run({"import", c.file});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("ERROR: Error opening the file " + c.file + ". " + c.reason + "\n", r.err);
  }
}

// Without /y an existing file is refused and keeps its contents. With /y it is replaced by an
// export starting with the UTF-16LE byte-order mark. Exporting a missing key fails without
// creating the file.
TEST_F(RegtoolTest, ExportKeepsAnExistingFileUnlessTold) {
  ASSERT_EQ(0, Run({"add", "HKCU\\Software\\Ex", "/v", "a", "/d", "1"}).code);
  const std::string file = sandbox_.path("keep.reg");
  std::ofstream(file) << "precious";
  const Result r = Run({"export", "HKCU\\Software\\Ex", file});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("ERROR: File " + file + " already exists; add /y to overwrite it.\n", r.err);
  EXPECT_EQ("precious", ReadFile(file));
  EXPECT_EQ(0, Run({"export", "HKCU\\Software\\Ex", file, "/y"}).code);
  EXPECT_EQ("\xFF\xFE", ReadFile(file).substr(0, 2));
  EXPECT_EQ(1, Run({"export", "HKCU\\Software\\Missing", sandbox_.path("m.reg")}).code);
  EXPECT_FALSE(fs::exists(sandbox_.path("m.reg")));
}

TEST_F(RegtoolTest, ViewsAndMachineKeys) {
  // With /reg:32 the add lands under WOW6432Node, so a 64-bit query of the plain path finds
  // nothing.
  ASSERT_EQ(0, Run({"add", "HKLM\\SOFTWARE\\Tessaly", "/v", "x", "/d", "32", "/reg:32"}).code);
  EXPECT_EQ(0, Run({"query", "HKLM\\SOFTWARE\\WOW6432Node\\Tessaly", "/v", "x"}).code);
  EXPECT_EQ(1, Run({"query", "HKLM\\SOFTWARE\\Tessaly", "/reg:64"}).code);
  // The 32-bit view shows keys by the names they were asked by, as a 32-bit program sees them.
  ASSERT_EQ(0, Run({"add", "HKLM\\SOFTWARE\\Tessaly\\Sub", "/v", "y", "/d", "1", "/reg:32"}).code);
  EXPECT_EQ("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly\n    x    REG_SZ    32\n\n",
            Run({"query", "HKLM\\SOFTWARE\\Tessaly", "/v", "x", "/reg:32"}).out);
  EXPECT_EQ(
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly\n    x    REG_SZ    32\n\n"
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly\\Sub\n",
      Run({"query", "hklm\\software\\tessaly", "/reg:32"}).out);
  EXPECT_EQ(
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly\n    x    REG_SZ    32\n\n"
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly\\Sub\n    y    REG_SZ    1\n\n",
      Run({"query", "HKLM\\SOFTWARE\\Tessaly", "/s", "/reg:32"}).out);
  // Named outright, the redirected key is shown as such.
  EXPECT_EQ("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Tessaly\n    x    REG_SZ    32\n\n",
            Run({"query", "HKLM\\SOFTWARE\\WOW6432Node\\Tessaly", "/v", "x", "/reg:32"}).out);

  // An export in the 32-bit view names the keys the same way, so an import in that view puts
  // them back where they were.
  const std::string file = sandbox_.path("view.reg");
  ASSERT_EQ(0, Run({"export", "HKLM\\SOFTWARE\\Tessaly", file, "/reg:32"}).code);
  const std::string bytes = ReadFile(file);
  // As in ExportThenImportGivesTheSameTree, the file after its byte-order mark is decoded as
  // REG_SZ text.
  const std::string text =
      *Value::Binary({bytes.begin() + 2, bytes.end()}, ValueType::Sz).AsString();
  EXPECT_NE(std::string::npos, text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly\\Sub]\r\n"));
  EXPECT_EQ(std::string::npos, text.find("WOW6432Node"));
  ASSERT_EQ(0, Run({"delete", "HKLM\\SOFTWARE\\Tessaly", "/f", "/reg:32"}).code);
  ASSERT_EQ(0, Run({"import", file, "/reg:32"}).code);
  EXPECT_EQ(0, Run({"query", "HKLM\\SOFTWARE\\WOW6432Node\\Tessaly\\Sub", "/v", "y"}).code);
  // The import in the 32-bit view restored only the redirected key; the plain path stays absent.
  EXPECT_EQ(1, Run({"query", "HKLM\\SOFTWARE\\Tessaly"}).code);
}

// All three help spellings exit 0 and print usage naming regtool query on standard output. Each
// command's /? output starts with that command's own usage. No arguments at all exits 1 with the
// usage on standard error.
TEST_F(RegtoolTest, HelpOnEveryCommand) {
  for (const char* arg : {"--help", "/?", "-h"}) {
    const Result r = Run({arg});
    EXPECT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find("regtool query"));
  }
  for (const char* command : {"query", "add", "delete", "export", "import"}) {
    const Result r = Run({command, "/?"});
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(0u, r.out.rfind(std::string("regtool ") + command, 0)) << command;
  }
  const Result none = Run({});
  EXPECT_EQ(1, none.code);
  EXPECT_NE(std::string::npos, none.err.find("Usage:"));
}

}  // namespace
}  // namespace plat::reg
