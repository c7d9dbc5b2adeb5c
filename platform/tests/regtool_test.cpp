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

namespace plat::reg {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out;
  std::string err;
};

std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RegtoolTest : public ::testing::Test {
 protected:
  // Runs regtool with no terminal on its input, as in a script.
  Result Run(const std::vector<std::string>& args) {
    std::string command = std::string(BIN_DIR) + "/regtool";
    for (const auto& a : args) command += " " + Quoted(a);
    const std::string out = sandbox_.path("out.txt"), err = sandbox_.path("err.txt");
    command += " >" + out + " 2>" + err + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
  }

  static Value Read(const std::string& path, const std::string& name) {
    Key key;
    Value v;
    EXPECT_EQ(kSuccess, Key::Open(Root::CurrentUser, path, Access::Read, View::Default, key));
    EXPECT_EQ(kSuccess, key.QueryValue(name, v)) << name;
    return v;
  }

  // The whole tree below a key as text, through the API.
  static void Dump(const Key& key, std::string& out) {
    out += "[" + key.FullName() + "]\n";
    std::string name;
    Value v;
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

constexpr const char* kOk = "The operation completed successfully.\n";
constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";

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
      {{"/t", "REG_NONE"}, "REG_NONE    ", Value::Binary({}, ValueType::None)},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "v" + std::to_string(n++);
    std::vector<std::string> args{"add", "HKCU\\Software\\T", "/v", name};
    args.insert(args.end(), c.add.begin(), c.add.end());
    const Result add = Run(args);
    ASSERT_EQ(0, add.code) << add.err;
    EXPECT_EQ(kOk, add.out);
    EXPECT_EQ(c.stored, Read("Software\\T", name)) << c.line;
    const Result query = Run({"query", "hkcu\\software\\t", "/v", name});
    EXPECT_EQ(0, query.code);
    EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\T\n    " + name + "    " + c.line + "\n\n", query.out);
  }
}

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
      {{"frobnicate"}, "ERROR: Invalid operation frobnicate. Type \"regtool --help\" for usage.\n"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(1, r.code) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(c.error, r.err);
  }
  EXPECT_EQ(Value::Dword(7), Read("Software\\Bad", "keep"));
  EXPECT_EQ(kFileNotFound, [] {
    Key k;
    return Key::Open(Root::CurrentUser, "Software\\Missing", Access::Read, View::Default, k);
  }());
}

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
  ASSERT_EQ(kSuccess, sub.ValueNames(names));
  EXPECT_TRUE(names.empty());

  EXPECT_EQ(0, Run({"delete", "HKCU\\Software\\D", "/ve", "/f"}).code);
  EXPECT_EQ(1, Run({"delete", "HKCU\\Software\\D", "/ve", "/f"}).code);  // gone already

  EXPECT_EQ(kOk, Run({"delete", "HKCU\\Software\\D", "/f"}).out);
  EXPECT_EQ("missing", Dump("Software\\D"));
  EXPECT_EQ(kNotFound, Run({"delete", "HKCU\\Software\\D", "/f"}).err);
}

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
  const std::string bytes = ReadAll(file);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
  const Value asText = Value::Binary({bytes.begin() + 2, bytes.end()}, ValueType::Sz);
  const std::string text = *asText.AsString();
  EXPECT_EQ(0u, text.rfind("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ex]\r\n", 0));
  EXPECT_NE(std::string::npos, text.find("\r\n@=\"default\"\r\n"));
  EXPECT_NE(std::string::npos, text.find("\r\n\"quote \\\" and \\\\ back\"=\"C:\\\\Path \\\"x\\\"\"\r\n"));
  EXPECT_NE(std::string::npos, text.find("\r\n\"dword\"=dword:000012ab\r\n"));
  EXPECT_NE(std::string::npos, text.find("\r\n\"multi\"=hex(7):78,00,00,00,79,00,00,00,00,00\r\n"));
  std::istringstream lines(text);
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
  EXPECT_EQ(Value::String("AB", ValueType::ExpandSz), Read("Software\\Im", "ansi"));
}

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
  EXPECT_EQ("ERROR: Cannot open " + sandbox_.path("none.reg") + ".\n",
            Run({"import", sandbox_.path("none.reg")}).err);
}

TEST_F(RegtoolTest, ExportKeepsAnExistingFileUnlessTold) {
  ASSERT_EQ(0, Run({"add", "HKCU\\Software\\Ex", "/v", "a", "/d", "1"}).code);
  const std::string file = sandbox_.path("keep.reg");
  std::ofstream(file) << "precious";
  const Result r = Run({"export", "HKCU\\Software\\Ex", file});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("ERROR: File " + file + " already exists; add /y to overwrite it.\n", r.err);
  EXPECT_EQ("precious", ReadAll(file));
  EXPECT_EQ(0, Run({"export", "HKCU\\Software\\Ex", file, "/y"}).code);
  EXPECT_EQ("\xFF\xFE", ReadAll(file).substr(0, 2));
  EXPECT_EQ(1, Run({"export", "HKCU\\Software\\Missing", sandbox_.path("m.reg")}).code);
  EXPECT_FALSE(fs::exists(sandbox_.path("m.reg")));
}

TEST_F(RegtoolTest, ViewsAndMachineKeys) {
  ASSERT_EQ(0, Run({"add", "HKLM\\SOFTWARE\\Tessaly", "/v", "x", "/d", "32", "/reg:32"}).code);
  EXPECT_EQ(0, Run({"query", "HKLM\\SOFTWARE\\WOW6432Node\\Tessaly", "/v", "x"}).code);
  EXPECT_EQ(1, Run({"query", "HKLM\\SOFTWARE\\Tessaly", "/reg:64"}).code);
  EXPECT_EQ("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Tessaly\n    x    REG_SZ    32\n\n",
            Run({"query", "HKLM\\SOFTWARE\\Tessaly", "/v", "x", "/reg:32"}).out);
}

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
