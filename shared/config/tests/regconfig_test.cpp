/*
 * Exercises scRegConfig against a fresh registry sandbox in each test. Each test builds a config
 * for the same application and vendor, drives it through the wxConfigBase interface, and checks
 * both what it reports and the raw keys and values left under the current-user and local-machine
 * roots, using the fixture's direct registry helpers. The tests cover construction, typed value
 * storage, path handling, user-over-machine lookup, deletion, renaming and absent keys.
 */
#include "shared/config/regconfig.h"

#include <vector>

#include "regfixture.h"

namespace sc::testing {
namespace {

// Registry path of the config's root, relative to either hive; the tests use it under both the
// current-user and the local-machine root.
constexpr char kUserRoot[] = "Software\\Quillmark\\Demo";

class RegConfigTest : public RegistryTest {
 protected:
  // The default style falls back to the local-machine root behind the current-user one;
  // wxCONFIG_USE_LOCAL_FILE confines reads to the user root, as the user-first test shows.
  scRegConfig MakeConfig(long style = wxCONFIG_USE_GLOBAL_FILE) {
    return scRegConfig("Demo", "Quillmark", wxEmptyString, wxEmptyString, style);
  }

  // Collects the subgroup names at the config's current path in enumeration order, following the
  // wx cookie-index protocol; Entries below does the same for values.
  static std::vector<wxString> Groups(const wxConfigBase& config) {
    std::vector<wxString> names;
    wxString name;
    long index = 0;
    for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index))
      names.push_back(name);
    return names;
  }

  static std::vector<wxString> Entries(const wxConfigBase& config) {
    std::vector<wxString> names;
    wxString name;
    long index = 0;
    for (bool more = config.GetFirstEntry(name, index); more; more = config.GetNextEntry(name, index))
      names.push_back(name);
    return names;
  }
};

// Constructing the config creates the user key but leaves the machine hive untouched, and the root
// path reads back as empty rather than as a slash.
TEST_F(RegConfigTest, ConstructionCreatesTheUserRootOnly) {
  scRegConfig config = MakeConfig();
  EXPECT_TRUE(KeyExists(Root::CurrentUser, kUserRoot));
  EXPECT_FALSE(KeyExists(Root::LocalMachine, kUserRoot));
  EXPECT_EQ(config.GetPath(), "");
}

// Each written C++ type must land as a particular registry type: a long that fits in 32 bits as
// Dword, a wider one as Qword, bool as Dword, double as a string, and a memory buffer as Binary,
// which wx reports as Type_Unknown.
TEST_F(RegConfigTest, TypedValuesRoundTripWithRegistryTypes) {
  scRegConfig config = MakeConfig();
  ASSERT_TRUE(config.Write("/Text", wxString::FromUTF8("简体 text")));
  ASSERT_TRUE(config.Write("Number", -5L));
  // 2^32 does not fit in 32 bits, so this is the entry that must become a Qword.
  ASSERT_TRUE(config.Write("Wide", 0x1'0000'0000L));
  ASSERT_TRUE(config.Write("Flag", true));
  ASSERT_TRUE(config.Write("Ratio", 2.5));
  wxMemoryBuffer bytes;
  bytes.AppendByte(1);
  bytes.AppendByte(0);
  ASSERT_TRUE(config.Write("Blob", bytes));

  // The write used an absolute name and this read uses a relative one; at the root path both name
  // the same value.
  EXPECT_EQ(config.Read("Text", wxString()), wxString::FromUTF8("简体 text"));
  EXPECT_EQ(config.ReadLong("Number", 0), -5);
  EXPECT_EQ(config.ReadLong("Wide", 0), 0x1'0000'0000L);
  EXPECT_TRUE(config.ReadBool("Flag", false));
  EXPECT_DOUBLE_EQ(config.ReadDouble("Ratio", 0), 2.5);
  wxMemoryBuffer back;
  ASSERT_TRUE(config.Read("Blob", &back));
  EXPECT_EQ(back.GetDataLen(), 2u);

  struct Expected {
    const char* name;
    plat::reg::ValueType type;
    wxConfigBase::EntryType entryType;
  };
  for (const Expected& e : std::vector<Expected>{
           {"Text", plat::reg::ValueType::Sz, wxConfigBase::Type_String},
           {"Number", plat::reg::ValueType::Dword, wxConfigBase::Type_Integer},
           {"Wide", plat::reg::ValueType::Qword, wxConfigBase::Type_Integer},
           {"Flag", plat::reg::ValueType::Dword, wxConfigBase::Type_Integer},
           {"Ratio", plat::reg::ValueType::Sz, wxConfigBase::Type_String},
           {"Blob", plat::reg::ValueType::Binary, wxConfigBase::Type_Unknown}}) {
    SCOPED_TRACE(e.name);
    const auto raw = GetValue(Root::CurrentUser, kUserRoot, e.name);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, e.type);
    EXPECT_EQ(config.GetEntryType(e.name), e.entryType);
  }
}

// A slashed name becomes nested subkeys, and SetPath resolves relative segments, dot and dot-dot,
// against the current path.
TEST_F(RegConfigTest, PathsMapToSubkeys) {
  scRegConfig config = MakeConfig();
  ASSERT_TRUE(config.Write("/Group/Sub/Value", "v"));
  EXPECT_EQ(GetString(Root::CurrentUser, std::string(kUserRoot) + "\\Group\\Sub", "Value"), "v");

  config.SetPath("Group");
  EXPECT_EQ(config.GetPath(), "/Group");
  config.SetPath("Sub/../Sub/./");
  EXPECT_EQ(config.GetPath(), "/Group/Sub");
  EXPECT_EQ(config.Read("Value", wxString()), "v");
  // The local key name is the full registry path of the current path, with the hive spelled out.
  EXPECT_EQ(config.GetLocalKeyName(), "HKEY_CURRENT_USER\\Software\\Quillmark\\Demo\\Group\\Sub");
  config.SetPath("/");
  EXPECT_EQ(config.GetPath(), "");
  EXPECT_TRUE(config.HasGroup("Group/Sub"));
  EXPECT_TRUE(config.HasEntry("Group/Sub/Value"));
  EXPECT_FALSE(config.HasEntry("Group/Sub/Missing"));
  EXPECT_EQ(config.GetPath(), "");  // the look-ups left the path alone
}

// A value present in both hives resolves to the user one. Enumeration merges names from both
// without repeating Both, and the recursive count of three adds the x value inside MachineGroup.
TEST_F(RegConfigTest, ReadsUserFirstThenMachineAndWritesUser) {
  PutString(Root::CurrentUser, kUserRoot, "Both", "user");
  PutString(Root::LocalMachine, kUserRoot, "Both", "machine");
  PutString(Root::LocalMachine, kUserRoot, "MachineOnly", "machine");
  PutString(Root::LocalMachine, std::string(kUserRoot) + "\\MachineGroup", "x", "1");

  scRegConfig both = MakeConfig();
  EXPECT_EQ(both.Read("Both", wxString()), "user");
  EXPECT_EQ(both.Read("MachineOnly", wxString()), "machine");
  EXPECT_TRUE(both.HasGroup("MachineGroup"));
  EXPECT_EQ(Entries(both), (std::vector<wxString>{"Both", "MachineOnly"}));
  EXPECT_EQ(Groups(both), std::vector<wxString>{"MachineGroup"});
  EXPECT_EQ(both.GetNumberOfEntries(true), 3u);

  // Writing a value that only the machine held creates a user copy and leaves the machine value as
  // it was.
  ASSERT_TRUE(both.Write("MachineOnly", "mine"));
  EXPECT_EQ(GetString(Root::CurrentUser, kUserRoot, "MachineOnly"), "mine");
  EXPECT_EQ(GetString(Root::LocalMachine, kUserRoot, "MachineOnly"), "machine");

  scRegConfig userOnly = MakeConfig(wxCONFIG_USE_LOCAL_FILE);
  EXPECT_FALSE(userOnly.HasGroup("MachineGroup"));
  // Only the user values remain visible here: Both, and MachineOnly from the write above.
  EXPECT_EQ(Entries(userOnly).size(), 2u);
}

// Runs the same delete twice, once asking to drop the emptied group and once not. It then checks
// that a group still holding another value survives, and that deleting a missing entry reports
// false.
TEST_F(RegConfigTest, DeleteEntryRemovesTheGroupOnlyWhenAskedAndEmpty) {
  struct Case {
    bool deleteGroupIfEmpty;
    bool groupRemains;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.deleteGroupIfEmpty);
    scRegConfig config = MakeConfig();
    ASSERT_TRUE(config.Write("/G/Only", "1"));
    EXPECT_TRUE(config.DeleteEntry("/G/Only", c.deleteGroupIfEmpty));
    EXPECT_FALSE(config.HasEntry("/G/Only"));
    EXPECT_EQ(config.HasGroup("G"), c.groupRemains);
    // The sandbox lasts for the whole test, not for one loop pass, so the group is removed to give
    // the second case a clean start.
    EXPECT_TRUE(config.DeleteGroup("G"));
  }
  scRegConfig config = MakeConfig();
  ASSERT_TRUE(config.Write("/G/A", "1"));
  ASSERT_TRUE(config.Write("/G/B", "2"));
  EXPECT_TRUE(config.DeleteEntry("/G/A"));
  EXPECT_TRUE(config.HasGroup("G"));  // still holds B
  EXPECT_FALSE(config.DeleteEntry("/G/Missing"));
}

// Deleting a group that never existed still succeeds, and DeleteAll removes the config's own root
// key but keeps its parent key.
TEST_F(RegConfigTest, DeleteGroupAndDeleteAll) {
  scRegConfig config = MakeConfig();
  ASSERT_TRUE(config.Write("/G/Deep/V", "1"));
  ASSERT_TRUE(config.Write("/Top", "1"));
  EXPECT_TRUE(config.DeleteGroup("G"));
  EXPECT_FALSE(config.HasGroup("G"));
  EXPECT_TRUE(config.DeleteGroup("NeverThere"));
  EXPECT_TRUE(config.DeleteAll());
  EXPECT_FALSE(KeyExists(Root::CurrentUser, kUserRoot));
  EXPECT_TRUE(KeyExists(Root::CurrentUser, "Software\\Quillmark"));
}

// Both renames refuse a target name that is already taken and leave the source in place for the
// next attempt.
TEST_F(RegConfigTest, RenameEntryAndGroup) {
  scRegConfig config = MakeConfig();
  ASSERT_TRUE(config.Write("Old", 7L));
  ASSERT_TRUE(config.Write("Taken", "x"));
  EXPECT_FALSE(config.RenameEntry("Old", "Taken"));
  EXPECT_TRUE(config.RenameEntry("Old", "New"));
  EXPECT_EQ(config.ReadLong("New", 0), 7);
  EXPECT_FALSE(config.HasEntry("Old"));

  ASSERT_TRUE(config.Write("/G/Sub/V", "1"));
  ASSERT_TRUE(config.Write("/H/V", "1"));
  EXPECT_FALSE(config.RenameGroup("G", "H"));
  EXPECT_TRUE(config.RenameGroup("G", "K"));
  EXPECT_EQ(config.Read("/K/Sub/V", wxString()), "1");
  EXPECT_FALSE(config.HasGroup("G"));
}

// A path whose keys do not exist behaves as an empty group: reads fail without touching the
// output, defaults come back, enumeration and counts are empty, and renames fail.
TEST_F(RegConfigTest, MissingKeysCountAsAbsent) {
  scRegConfig config = MakeConfig();
  config.SetPath("/No/Such/Group");
  wxString value = "unchanged";
  EXPECT_FALSE(config.Read("Value", &value));
  EXPECT_EQ(value, "unchanged");
  EXPECT_EQ(config.Read("Value", "fallback"), "fallback");
  EXPECT_TRUE(Entries(config).empty());
  EXPECT_TRUE(Groups(config).empty());
  EXPECT_EQ(config.GetNumberOfGroups(true), 0u);
  EXPECT_FALSE(config.RenameEntry("Value", "Other"));
}

}  // namespace
}  // namespace sc::testing
