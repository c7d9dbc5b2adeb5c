// Registry semantics as Windows defines them: names, orders, types, deletion and handles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "plat/registry.h"
#include "sandbox.h"
#include "smallfs.h"
#include "statusassert.h"

namespace plat::reg {
namespace {

namespace fs = std::filesystem;

// Each test constructs its own sandbox_, and the hive files land under its folders, as
// HivesLiveWhereTheEnvironmentSays checks, so no test sees hives written by another.
class RegistryTest : public ::testing::Test {
 protected:
  // Creates or opens the key for writing. A failure only marks the test failed, naming the path,
  // and the key is returned anyway, so later calls on it report their own status instead of
  // stopping the test.
  static Key Make(Root root, std::string_view path, View view = View::Default) {
    Key key;
    EXPECT_EQ(kSuccess, Key::Create(root, path, Access::Write, view, key)) << path;
    return key;
  }
  // Only the status is kept and the handle is dropped on return, which makes this an existence
  // check that holds nothing open.
  static Status OpenRead(Root root, std::string_view path, View view = View::Default) {
    Key key;
    return Key::Open(root, path, Access::Read, view, key);
  }
  // Collects the subkey names in enumeration order. An enumeration failure is recorded without
  // stopping, and whatever was gathered is returned.
  static std::vector<std::string> SubKeys(const Key& key) {
    std::vector<std::string> names;
    EXPECT_EQ(kSuccess, key.SubKeyNames(names));
    return names;
  }
  static std::vector<std::string> Values(const Key& key) {
    std::vector<std::string> names;
    EXPECT_EQ(kSuccess, key.ValueNames(names));
    return names;
  }

  testing::Sandbox sandbox_;
};

// Opening or re-creating a key by a differently cased name finds the existing key, here across
// Latin, Greek and Cyrillic letters, and path() reports the spelling the key was created with.
TEST_F(RegistryTest, KeyNamesIgnoreCaseAndKeepIt) {
  struct Case {
    const char* created;
    const char* opened;
  };
  const Case cases[] = {
      {"Software\\Quillmark", "SOFTWARE\\quillmark"},
      {"Software\\Ärger", "software\\äRGER"},
      {"Software\\Σοφία", "SOFTWARE\\ΣΟΦΊΑ"},
      {"Software\\Привет", "software\\пРИВЕТ"},
  };
  for (const auto& c : cases) {
    Key made = Make(Root::CurrentUser, c.created);
    Key opened;
    ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, c.opened, Access::Read, View::Default, opened))
        << c.opened;
    EXPECT_EQ(c.created, opened.path());
    // Starts true, so the check below proves Create wrote false for an existing key rather than
    // leaving the flag untouched.
    bool created = true;
    Key again;
    ASSERT_EQ(kSuccess,
              Key::Create(Root::CurrentUser, c.opened, Access::Write, View::Default, again, &created));
    EXPECT_FALSE(created) << c.opened;
    EXPECT_EQ(c.created, again.path());
  }
}

// The second SetValue matches the first name without case. It overwrites the data with "/b", while
// the single enumerated name keeps the spelling of the first write.
TEST_F(RegistryTest, ValueNamesIgnoreCaseAndKeepFirstCase) {
  Key key = Make(Root::CurrentUser, "Software\\Names");
  ASSERT_EQ(kSuccess, key.SetValue("InstallationDir", Value::String("/a")));
  ASSERT_EQ(kSuccess, key.SetValue("INSTALLATIONDIR", Value::String("/b")));
  Value v;
  ASSERT_EQ(kSuccess, key.QueryValue("installationdir", v));
  EXPECT_EQ("/b", v.AsString());
  EXPECT_EQ(std::vector<std::string>{"InstallationDir"}, Values(key));
}

// Subkeys come back sorted by upper-cased name, not in creation order. Upper-cased they are B, _X,
// Z, A1 and A, which sort as A, A1, B, Z, _X, because '_' is 0x5F and 'Z' is 0x5A.
TEST_F(RegistryTest, SubKeysEnumerateByUpperCasedName) {
  Key key = Make(Root::CurrentUser, "Software\\Order");
  for (const char* name : {"b", "_x", "Z", "a1", "A"}) Make(Root::CurrentUser, std::string("Software\\Order\\") + name);
  // '_' sorts after the letters once they are upper-cased.
  const std::vector<std::string> expected{"A", "a1", "b", "Z", "_x"};
  EXPECT_EQ(expected, SubKeys(key));
  std::string name;
  for (std::uint32_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(kSuccess, key.EnumKey(i, name));
    EXPECT_EQ(expected[i], name);
  }
  // One past the last index answers kNoMoreItems, the status that enumeration loops stop on.
  EXPECT_EQ(kNoMoreItems, key.EnumKey(static_cast<std::uint32_t>(expected.size()), name));
}

// Values keep the order they were first set in. Trace: z, a and m are set; Z overwrites z in place
// with 2; deleting a leaves z, m; A is then new, so it goes last with its own spelling, giving z,
// m, A.
TEST_F(RegistryTest, ValuesEnumerateInOrderFirstSet) {
  Key key = Make(Root::CurrentUser, "Software\\Order");
  for (const char* name : {"z", "a", "m"}) ASSERT_EQ(kSuccess, key.SetValue(name, Value::Dword(1)));
  ASSERT_EQ(kSuccess, key.SetValue("Z", Value::Dword(2)));  // overwriting keeps the place
  ASSERT_EQ(kSuccess, key.DeleteValue("a"));
  ASSERT_EQ(kSuccess, key.SetValue("A", Value::Dword(3)));  // a new value goes last
  EXPECT_EQ((std::vector<std::string>{"z", "m", "A"}), Values(key));
  std::string name;
  Value v;
  // Index 0 is still z, now holding the 2 written through the name Z.
  ASSERT_EQ(kSuccess, key.EnumValue(0, name, &v));
  EXPECT_EQ("z", name);
  EXPECT_EQ(2u, v.AsDword());
  EXPECT_EQ(kNoMoreItems, key.EnumValue(3, name, &v));

  // The whole list in one read: the same order, with every value's data.
  std::vector<NamedValue> all;
  ASSERT_EQ(kSuccess, key.AllValues(all));
  ASSERT_EQ(3u, all.size());
  // The expected data per position: z was overwritten with 2, m kept 1, and A was set to 3.
  const std::uint32_t data[] = {2, 1, 3};
  for (std::size_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(kSuccess, key.EnumValue(static_cast<std::uint32_t>(i), name, &v));
    EXPECT_EQ(name, all[i].name);
    EXPECT_EQ(Value::Dword(data[i]), all[i].value);
  }
}

// SameName ignores only case. Capitals match small letters in every script, and the Greek final
// sigma matches capital sigma. But ß does not expand to ss, Ä differs from A, a trailing space
// counts, and two empty names are the same.
TEST_F(RegistryTest, SameNameIgnoresCaseInEveryScript) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Language", "LANGUAGE", true}, {"Ä", "ä", true},       {"Σοφία", "ΣΟΦΊΑ", true},
      {"пРИВЕТ", "Привет", true},     {"", "", true},         {"a", "b", false},
      {"Ä", "A", false},              {"ss", "ß", false},     {"a ", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.same, SameName(c.a, c.b)) << c.a << " / " << c.b;
}

// Every value type must read back equal, including an empty multi-string, an empty binary and a
// REG_NONE with data. The big-endian DWORD is built from raw bytes, so its byte order is kept
// exactly as given.
TEST_F(RegistryTest, ValuesRoundTripEveryType) {
  const Value values[] = {
      Value::String("plain ü 😀"),
      Value::String("%TEMP%\\x", ValueType::ExpandSz),
      Value::String("\\Registry\\Machine\\X", ValueType::Link),
      Value::MultiString({"one", "two", "drei ß"}),
      Value::MultiString({}),
      Value::Dword(0xDEADBEEF),
      Value::Binary({0x12, 0x34, 0x56, 0x78}, ValueType::DwordBigEndian),
      Value::Qword(0x0123456789ABCDEFull),
      Value::Binary({0, 1, 2, 255}),
      Value::Binary({}),
      Value::Binary({7}, ValueType::None),
  };
  Key key = Make(Root::CurrentUser, "Software\\Types");
  int n = 0;
  for (const auto& value : values) {
    const std::string name = "v" + std::to_string(n++);
    ASSERT_EQ(kSuccess, key.SetValue(name, value));
    // A new handle is opened for each read, so the read does not go through the handle that wrote
    // the value.
    Key reopened;
    ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "Software\\Types", Access::Read,
                                  View::Default, reopened));
    Value read;
    ASSERT_EQ(kSuccess, reopened.QueryValue(name, read));
    EXPECT_EQ(value, read) << TypeName(value.type);
  }
}

// The constructors produce the stored byte layout. Text is UTF-16LE ending in a two-byte NUL, so
// "ab" is 6 bytes. A multi-string ends each entry with a NUL and adds one more, so {"a","b"} is 10
// bytes. DWORD and QWORD are little-endian.
TEST_F(RegistryTest, ValueHelpersUseWindowsLayout) {
  EXPECT_EQ((std::vector<std::uint8_t>{'a', 0, 'b', 0, 0, 0}), Value::String("ab").data);
  // A character beyond the 16-bit range needs a surrogate pair, so this one takes four bytes
  // before the terminator.
  EXPECT_EQ((std::vector<std::uint8_t>{0x3D, 0xD8, 0x00, 0xDE, 0, 0}), Value::String("😀").data);
  EXPECT_EQ((std::vector<std::uint8_t>{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}),
            Value::MultiString({"a", "b"}).data);
  EXPECT_EQ((std::vector<std::uint8_t>{4, 3, 2, 1}), Value::Dword(0x01020304).data);
  EXPECT_EQ((std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}),
            Value::Qword(0x0102030405060708ull).data);

  // AsDword reads the big-endian type most significant byte first. A three-byte DWORD yields
  // nullopt, and so does asking a DWORD for text.
  EXPECT_EQ(0x12345678u, Value::Binary({0x12, 0x34, 0x56, 0x78}, ValueType::DwordBigEndian).AsDword());
  EXPECT_EQ(std::nullopt, Value::Binary({1, 2, 3}, ValueType::Dword).AsDword());
  EXPECT_EQ(std::nullopt, Value::Dword(1).AsString());
  // Text stops at the first NUL; a missing terminator is tolerated.
  EXPECT_EQ("ab", Value::Binary({'a', 0, 'b', 0, 0, 0, 'c', 0}, ValueType::Sz).AsString());
  EXPECT_EQ("ab", Value::Binary({'a', 0, 'b', 0}, ValueType::Sz).AsString());
  EXPECT_EQ((std::vector<std::string>{"x", "y"}),
            Value::Binary({'x', 0, 0, 0, 'y', 0}, ValueType::MultiSz).AsMultiString());
}

// The default value is the one with the empty name. It is absent until set, so the query answers
// kFileNotFound; once set, it is listed as "" and deleted like any other value.
TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
  Key key = Make(Root::CurrentUser, "Software\\Clients\\StartMenuInternet");
  Value v;
  EXPECT_EQ(kFileNotFound, key.QueryValue("", v));
  ASSERT_EQ(kSuccess, key.SetValue("", Value::String("firefox")));
  ASSERT_EQ(kSuccess, key.QueryValue("", v));
  EXPECT_EQ("firefox", v.AsString());
  EXPECT_EQ(std::vector<std::string>{""}, Values(key));
  ASSERT_EQ(kSuccess, key.DeleteValue(""));
  EXPECT_EQ(kFileNotFound, key.QueryValue("", v));
}

// DeleteSubKey removes only a key with no subkeys, takes the key's values with it, and matches the
// name without case. DeleteTree removes a whole subtree. Both answer kFileNotFound once the name
// is gone.
TEST_F(RegistryTest, DeletionRules) {
  Key base = Make(Root::CurrentUser, "Software\\Del");
  Make(Root::CurrentUser, "Software\\Del\\Parent\\Child");
  Key leaf = Make(Root::CurrentUser, "Software\\Del\\Leaf");
  ASSERT_EQ(kSuccess, leaf.SetValue("x", Value::Dword(1)));

  EXPECT_EQ(kAccessDenied, base.DeleteSubKey("Parent"));  // has a subkey
  EXPECT_EQ(kFileNotFound, base.DeleteSubKey("Missing"));
  EXPECT_EQ(kSuccess, base.DeleteSubKey("LEAF"));  // values go with it
  EXPECT_EQ(kSuccess, base.DeleteTree("Parent"));
  EXPECT_EQ(kFileNotFound, OpenRead(Root::CurrentUser, "Software\\Del\\Parent"));
  EXPECT_EQ(kFileNotFound, base.DeleteTree("Parent"));
  EXPECT_EQ(kFileNotFound, base.DeleteValue("nothing"));

  // An empty subkey empties the key itself, which stays.
  Make(Root::CurrentUser, "Software\\Del\\A\\B");
  ASSERT_EQ(kSuccess, base.SetValue("v", Value::Dword(1)));
  ASSERT_EQ(kSuccess, base.DeleteTree(""));
  EXPECT_TRUE(SubKeys(base).empty());
  EXPECT_TRUE(Values(base).empty());
  EXPECT_EQ(kSuccess, OpenRead(Root::CurrentUser, "Software\\Del"));

  Key root;
  // The root itself opens with the empty path, and asking it to delete itself through
  // DeleteSubKey("") is refused.
  ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "", Access::Write, View::Default, root));
  EXPECT_EQ(kAccessDenied, root.DeleteSubKey(""));
}

// A handle stays tied to the key it opened. After that key is deleted and a new one is made by the
// same name, every call through the old handle answers kKeyDeleted instead of reaching the new
// key.
TEST_F(RegistryTest, HandleOfDeletedKeyReportsKeyDeleted) {
  Key parent = Make(Root::CurrentUser, "Software\\Gone");
  Key victim = Make(Root::CurrentUser, "Software\\Gone\\Victim");
  ASSERT_EQ(kSuccess, parent.DeleteTree("Victim"));
  Make(Root::CurrentUser, "Software\\Gone\\Victim");  // a new key by the same name

  Value v;
  std::string name;
  std::vector<std::string> names;
  KeyInfo info;
  Key sub;
  EXPECT_EQ(kKeyDeleted, victim.QueryValue("x", v));
  EXPECT_EQ(kKeyDeleted, victim.SetValue("x", Value::Dword(1)));
  EXPECT_EQ(kKeyDeleted, victim.EnumKey(0, name));
  EXPECT_EQ(kKeyDeleted, victim.EnumValue(0, name));
  std::vector<NamedValue> values;
  EXPECT_EQ(kKeyDeleted, victim.AllValues(values));
  EXPECT_EQ(kKeyDeleted, victim.SubKeyNames(names));
  EXPECT_EQ(kKeyDeleted, victim.QueryInfo(info));
  EXPECT_EQ(kKeyDeleted, victim.OpenSub("", Access::Read, sub));
  EXPECT_EQ(kKeyDeleted, victim.CreateSub("Sub", Access::Write, sub));
  EXPECT_EQ(kKeyDeleted, victim.DeleteTree(""));
}

// Close leaves a handle whose calls answer kInvalidHandle, a different status from the kKeyDeleted
// of a handle whose key was removed.
TEST_F(RegistryTest, ClosedHandleIsInvalid) {
  Key key = Make(Root::CurrentUser, "Software\\Closed");
  key.Close();
  Value v;
  std::string name;
  Key sub;
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(kInvalidHandle, key.QueryValue("", v));
  EXPECT_EQ(kInvalidHandle, key.SetValue("", v));
  EXPECT_EQ(kInvalidHandle, key.EnumKey(0, name));
  std::vector<NamedValue> values;
  EXPECT_EQ(kInvalidHandle, key.AllValues(values));
  EXPECT_EQ(kInvalidHandle, key.OpenSub("x", Access::Read, sub));
  EXPECT_EQ(kInvalidHandle, key.DeleteTree(""));
}

// Each path component must be non-empty, so a leading, trailing or doubled backslash is refused. A
// component may be at most 255 characters, and bytes that are not UTF-8, such as a lone 0xFF, are
// refused. Value names may be at most 16383 characters.
TEST_F(RegistryTest, MalformedNamesAreInvalidParameters) {
  const std::string longest(255, 'k');
  struct Case {
    std::string path;
    Status expected;
  };
  const Case cases[] = {
      {"\\Software", kInvalidParameter},
      {"Software\\", kInvalidParameter},
      {"Software\\\\X", kInvalidParameter},
      {"Software\\" + longest + "k", kInvalidParameter},
      {"Software\\bad\xFF", kInvalidParameter},
      {"Software\\" + longest, kSuccess},
  };
  for (const auto& c : cases) {
    Key key;
    EXPECT_EQ(c.expected, Key::Create(Root::CurrentUser, c.path, Access::Write, View::Default, key))
        << c.path;
  }
  Key key = Make(Root::CurrentUser, "Software\\Values");
  EXPECT_EQ(kInvalidParameter, key.SetValue(std::string(16384, 'v'), Value::Dword(1)));
  EXPECT_EQ(kSuccess, key.SetValue(std::string(16383, 'v'), Value::Dword(1)));
}

// Opening for reading while no hive file exists must not write one. Absent keys answer
// kFileNotFound, and, as the last two checks prove, neither hive file appears.
TEST_F(RegistryTest, ReadingAMissingHiveCreatesNothing) {
  EXPECT_EQ(kFileNotFound, OpenRead(Root::CurrentUser, "Software\\Nothing"));
  EXPECT_EQ(kFileNotFound, OpenRead(Root::LocalMachine, "SOFTWARE\\Nothing"));
  // The keys every Windows machine has are there all the same.
  EXPECT_EQ(kSuccess, OpenRead(Root::CurrentUser, "Software"));
  EXPECT_EQ(kSuccess, OpenRead(Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"));
  EXPECT_EQ(kSuccess, OpenRead(Root::LocalMachine, ""));
  EXPECT_FALSE(fs::exists(HiveFile(Root::CurrentUser)));
  EXPECT_FALSE(fs::exists(HiveFile(Root::LocalMachine)));
}

// When the user hive's folder cannot be made because a plain file sits at its place or at a
// parent's place, Create passes on the system's path-not-found status.
TEST_F(RegistryTest, AHiveFolderThatCannotBeMadeGivesTheSystemsReason) {
  struct Case {
    const char* name;
    const char* fileInTheWay;  // a file where the hive's folder or one of its parents belongs
    Status status;
  };
  const Case cases[] = {
      {"the hive's folder is a file", "home/.config/registry", kErrorPathNotFound},
      {"a parent folder is a file", "home/.config", kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(sandbox_.path("home/.config"));
    // Creates the folders above the blocking file. The next statement writes that file, and its
    // temporary stream closes before Create runs.
    fs::create_directories(fs::path(sandbox_.path(c.fileInTheWay)).parent_path());
    { std::ofstream(sandbox_.path(c.fileInTheWay)) << "in the way"; }
    Key key;
    EXPECT_STATUS(
        Key::Create(Root::CurrentUser, "Software\\Blocked", Access::Write, View::Default, key),
        c.status);
  }
}

// A file system of 64 << 10, that is 65536, bytes is mounted over the user hive folder, and Create
// there answers kErrorWriteProtect.
TEST_F(RegistryTest, AHiveOnAReadOnlyVolumeSaysSo) {
  testing::SmallFileSystem readOnly(sandbox_.path("home/.config/registry"), 64 << 10, true);
  if (!readOnly.mounted()) GTEST_SKIP() << "mounting needs root";
  Key key;
  EXPECT_STATUS(
      Key::Create(Root::CurrentUser, "Software\\ReadOnly", Access::Write, View::Default, key),
      kErrorWriteProtect);
}

// The user hive is its own file, while every other root maps into the one machine hive. A key
// created under Users writes that machine file, yet it is not found at the LocalMachine root.
TEST_F(RegistryTest, HivesLiveWhereTheEnvironmentSays) {
  EXPECT_EQ(sandbox_.path("home/.config/registry/user.hive"), HiveFile(Root::CurrentUser));
  for (Root root : {Root::LocalMachine, Root::ClassesRoot, Root::Users, Root::CurrentConfig,
                    Root::DynData})
    EXPECT_EQ(sandbox_.path("machine/var/lib/registry/machine.hive"), HiveFile(root));
  Make(Root::CurrentUser, "Software\\Where");
  Make(Root::Users, ".DEFAULT\\Where");
  EXPECT_TRUE(fs::exists(HiveFile(Root::CurrentUser)));
  EXPECT_TRUE(fs::exists(HiveFile(Root::Users)));
  EXPECT_EQ(kFileNotFound, OpenRead(Root::LocalMachine, "Where"));
}

// A handle opened before a key existed still finds it later, by any case, and path() reports the
// stored spelling. The child inherits the access the parent was opened with.
TEST_F(RegistryTest, OpenKeysSeeWritesOfOtherHandles) {
  Key reader;
  ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "Software", Access::Read, View::Default, reader));
  Key writer = Make(Root::CurrentUser, "Software\\Later");
  Key sub;
  EXPECT_EQ(kSuccess, reader.OpenSub("LATER", Access::Read, sub));
  EXPECT_EQ("Software\\Later", sub.path());
  EXPECT_EQ(kAccessDenied, sub.SetValue("x", Value::Dword(1)));  // opened for reading
}

// ParseRoot takes the long and the short root names in any case and answers nullopt for an unknown
// or empty name. TypeName and ParseTypeName round-trip every type, also without case.
TEST_F(RegistryTest, RootNamesAndTypeNames) {
  struct Case {
    const char* name;
    std::optional<Root> root;
  };
  const Case cases[] = {
      {"HKLM", Root::LocalMachine},        {"hkey_local_machine", Root::LocalMachine},
      {"HKCU", Root::CurrentUser},         {"HKEY_CURRENT_USERS", std::nullopt},
      {"HKCR", Root::ClassesRoot},         {"HKU", Root::Users},
      {"HKCC", Root::CurrentConfig},       {"HKEY_DYN_DATA", Root::DynData},
      {"HKDD", Root::DynData},             {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.root, ParseRoot(c.name)) << c.name;
  EXPECT_EQ("HKEY_LOCAL_MACHINE", RootName(Root::LocalMachine));
  EXPECT_EQ("HKCU", RootShortName(Root::CurrentUser));
  for (auto type : {ValueType::None, ValueType::Sz, ValueType::ExpandSz, ValueType::Binary,
                    ValueType::Dword, ValueType::DwordBigEndian, ValueType::Link,
                    ValueType::MultiSz, ValueType::Qword})
    EXPECT_EQ(type, ParseTypeName(TypeName(type)));
  EXPECT_EQ(ValueType::Qword, ParseTypeName("reg_qword"));
  EXPECT_EQ(std::nullopt, ParseTypeName("REG_TEXT"));
}

TEST_F(RegistryTest, StatusMessagesAreTheSystemTexts) {
  EXPECT_EQ("The operation completed successfully.", StatusMessage(kSuccess));
  EXPECT_EQ("The system cannot find the file specified.", StatusMessage(kFileNotFound));
  EXPECT_EQ("Access is denied.", StatusMessage(kAccessDenied));
  EXPECT_EQ("The configuration registry database is corrupt.", StatusMessage(kBadDb));
  EXPECT_EQ("No more data is available.", StatusMessage(kNoMoreItems));
}

// Name lengths count UTF-16 characters and data counts bytes. "Größe" is 5 characters though 7
// bytes in UTF-8, and "né" is 2. The string "1234" takes 5 UTF-16 units with its terminator, so 10
// bytes, more than the DWORD's 4.
TEST_F(RegistryTest, QueryInfoCountsInCharactersAndBytes) {
  Key key = Make(Root::CurrentUser, "Software\\Info");
  Make(Root::CurrentUser, "Software\\Info\\Größe");
  Make(Root::CurrentUser, "Software\\Info\\ab");
  ASSERT_EQ(kSuccess, key.SetValue("né", Value::String("1234")));
  ASSERT_EQ(kSuccess, key.SetValue("n", Value::Dword(1)));
  KeyInfo info;
  ASSERT_EQ(kSuccess, key.QueryInfo(info));
  EXPECT_EQ(2u, info.subKeys);
  EXPECT_EQ(5u, info.maxSubKeyLen);
  EXPECT_EQ(2u, info.values);
  EXPECT_EQ(2u, info.maxValueNameLen);
  EXPECT_EQ(10u, info.maxValueLen);
}

// Four threads each open their own handle for every write to the same key. All 4 × 50 = 200 names
// are distinct, so any write lost between threads shows up as a shorter list.
TEST_F(RegistryTest, ThreadsShareAHive) {
  constexpr int kThreads = 4, kValues = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int n = 0; n < kValues; ++n) {
        Key key;
        // A fatal assertion inside a thread only returns from that thread's lambda; the failure is
        // still recorded for the test.
        ASSERT_EQ(kSuccess, Key::Create(Root::CurrentUser, "Software\\Threads", Access::Write,
                                        View::Default, key));
        ASSERT_EQ(kSuccess, key.SetValue(std::to_string(t) + "_" + std::to_string(n), Value::Dword(n)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Key key;
  ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "Software\\Threads", Access::Read, View::Default, key));
  EXPECT_EQ(static_cast<std::size_t>(kThreads * kValues), Values(key).size());
}

// A strict umask of 077 is in force while the machine hive is written, yet the file must still
// grant others read access. The user hive's folder must grant others nothing at all.
TEST_F(RegistryTest, MachineHiveIsReadableByEveryUser) {
  const mode_t old = umask(077);
  Make(Root::LocalMachine, "SOFTWARE\\Everyone");
  umask(old);
  const auto mode = fs::status(HiveFile(Root::LocalMachine)).permissions();
  EXPECT_NE(fs::perms::none, mode & fs::perms::others_read);
  Make(Root::CurrentUser, "Software\\Mine");
  EXPECT_EQ(fs::perms::none, fs::status(fs::path(HiveFile(Root::CurrentUser)).parent_path())
                                 .permissions() & fs::perms::others_all);
}

// --- views ---

TEST_F(RegistryTest, ThirtyTwoBitViewRedirectsMachineSoftware) {
  // RedirectForView changes only LocalMachine paths in the 32-bit view. It inserts WOW6432Node
  // after a first component that is exactly SOFTWARE in either case shown, keeping the caller's
  // spelling, so Software\A\B becomes Software\WOW6432Node\A\B. Paths already through WOW6432Node,
  // SOFTWAREX and other roots stay as they are.
  struct Case {
    Root root;
    const char* path;
    const char* redirected;
  };
  const Case cases[] = {
      {Root::LocalMachine, "SOFTWARE\\Tessaly", "SOFTWARE\\WOW6432Node\\Tessaly"},
      {Root::LocalMachine, "Software\\A\\B", "Software\\WOW6432Node\\A\\B"},
      {Root::LocalMachine, "SOFTWARE", "SOFTWARE\\WOW6432Node"},
      {Root::LocalMachine, "SOFTWARE\\Wow6432Node\\X", "SOFTWARE\\Wow6432Node\\X"},
      {Root::LocalMachine, "SYSTEM\\X", "SYSTEM\\X"},
      {Root::LocalMachine, "SOFTWAREX", "SOFTWAREX"},
      {Root::CurrentUser, "SOFTWARE\\X", "SOFTWARE\\X"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.redirected, RedirectForView(c.root, c.path, View::Bits32)) << c.path;
    EXPECT_EQ(c.path, RedirectForView(c.root, c.path, View::Bits64));
    EXPECT_EQ(c.path, RedirectForView(c.root, c.path, View::Default));
  }

  // Created through the 32-bit view, the key is stored at the redirected path, which FullName
  // shows, so the plain path does not exist for a default-view open.
  Key key32 = Make(Root::LocalMachine, "SOFTWARE\\Tessaly\\Figmora", View::Bits32);
  EXPECT_EQ("HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Tessaly\\Figmora", key32.FullName());
  EXPECT_EQ(kFileNotFound, OpenRead(Root::LocalMachine, "SOFTWARE\\Tessaly"));
  EXPECT_EQ(kSuccess, OpenRead(Root::LocalMachine, "SOFTWARE\\WOW6432Node\\Tessaly"));
  EXPECT_EQ(kSuccess, OpenRead(Root::LocalMachine, "SOFTWARE\\WOW6432Node\\Tessaly", View::Bits32));

  // Relative opens from the machine root follow the view too.
  Key root32;
  ASSERT_EQ(kSuccess, Key::Open(Root::LocalMachine, "", Access::Read, View::Bits32, root32));
  Key sub;
  ASSERT_EQ(kSuccess, root32.OpenSub("SOFTWARE\\Tessaly", Access::Read, sub));
  EXPECT_EQ("SOFTWARE\\WOW6432Node\\Tessaly", sub.path());
  Key software32;
  ASSERT_EQ(kSuccess, Key::Open(Root::LocalMachine, "SOFTWARE", Access::Read, View::Bits32, software32));
  // Listing SOFTWARE in the 32-bit view shows the redirected key's children: a built-in key and
  // the one made above, in upper-cased order.
  EXPECT_EQ((std::vector<std::string>{"Microsoft", "Tessaly"}), SubKeys(software32));
}

// ClassesRoot is a second way into LocalMachine's SOFTWARE\Classes. A key made there is found
// through the machine path without case, FullName keeps the ClassesRoot name it was opened by, and
// the 32-bit view reaches it too.
TEST_F(RegistryTest, ClassesRootIsMachineSoftwareClasses) {
  Key ext = Make(Root::ClassesRoot, ".qmk");
  EXPECT_EQ("HKEY_CLASSES_ROOT\\.qmk", ext.FullName());
  ASSERT_EQ(kSuccess, ext.SetValue("", Value::String("Quillmark.Picture")));
  Key same;
  ASSERT_EQ(kSuccess, Key::Open(Root::LocalMachine, "SOFTWARE\\Classes\\.QMK", Access::Read,
                                View::Default, same));
  Value v;
  ASSERT_EQ(kSuccess, same.QueryValue("", v));
  EXPECT_EQ("Quillmark.Picture", v.AsString());
  EXPECT_EQ(kSuccess, OpenRead(Root::ClassesRoot, ".qmk", View::Bits32));
}

// LocalMachine's CurrentVersion answers the program folder names from the sandbox when no value of
// that name is stored. In the 32-bit view the plain names give the x86 folder while the W6432
// names give the 64-bit one, and names match without case.
TEST_F(RegistryTest, WindowsFoldersAreSuppliedWhenNotStored) {
  const std::string programFiles = sandbox_.path("machine/opt");  // tests run with machine rights
  const std::string x86 = programFiles + "/i386-linux-gnu";
  // The second half stores a value in the machine hive, so the test cannot run unless that hive is
  // writable.
  ASSERT_TRUE(CanWriteMachineHive());
  struct Case {
    View view;
    const char* name;
    std::string expected;
  };
  // As on 64-bit Windows: the 32-bit view answers the 32-bit programs' folder for the plain names.
  const Case cases[] = {
      {View::Default, "ProgramFilesDir", programFiles},
      {View::Default, "programfilesdir (x86)", x86},
      {View::Default, "ProgramW6432Dir", programFiles},
      {View::Default, "CommonFilesDir", programFiles + "/Common Files"},
      {View::Default, "CommonFilesDir (x86)", x86 + "/Common Files"},
      {View::Bits64, "ProgramFilesDir", programFiles},
      {View::Bits32, "ProgramFilesDir", x86},
      {View::Bits32, "ProgramFilesDir (x86)", x86},
      {View::Bits32, "ProgramW6432Dir", programFiles},
      {View::Bits32, "CommonFilesDir", x86 + "/Common Files"},
      {View::Bits32, "CommonW6432Dir", programFiles + "/Common Files"},
  };
  for (const auto& c : cases) {
    Key key;
    ASSERT_EQ(kSuccess, Key::Open(Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                  Access::Read, c.view, key));
    Value v;
    ASSERT_EQ(kSuccess, key.QueryValue(c.name, v)) << c.name;
    EXPECT_EQ(ValueType::Sz, v.type);
    EXPECT_EQ(c.expected, v.AsString()) << c.name << " in view " << static_cast<int>(c.view);
    // Only the listed names are supplied; any other name stays absent.
    EXPECT_EQ(kFileNotFound, key.QueryValue("ProgramFilesPath", v));
  }
  // Make opens the built-in key for writing, and the stored value then replaces the supplied one
  // for later queries.
  Key stored = Make(Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  ASSERT_EQ(kSuccess, stored.SetValue("ProgramFilesDir", Value::String("/srv/programs")));
  Value v;
  ASSERT_EQ(kSuccess, stored.QueryValue("ProgramFilesDir", v));
  EXPECT_EQ("/srv/programs", v.AsString());
  // Only the machine's key has them.
  Key user = Make(Root::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  EXPECT_EQ(kFileNotFound, user.QueryValue("ProgramFilesDir", v));
}

}  // namespace
}  // namespace plat::reg
