/*
 * Tests the copy of settings from the old vendor key to the new one, and the carry-over of
 * settings from an earlier product version into the current one. Snapshot flattens a whole subtree
 * into one map, so a test can assert that old keys stay byte-identical and that a second migration
 * changes nothing. Both fixtures derive from RegistryTest, and some tests change its app_ facts to
 * pick the current product.
 */
#include "shared/config/migrate.h"

#include <map>
#include <vector>

#include "regfixture.h"
#include "shared/config/config.h"
#include "shared/products/catalogue.h"

namespace sc::testing {
namespace {

// Both prefixes end in "\", so Old and New only append a product name.
constexpr char kOld[] = "Software\\Harrowdale\\";
constexpr char kNew[] = "Software\\Quillmark\\";

// Every value below a key, as "subkey|name" -> type and bytes, to compare whole trees.
using Snapshot = std::map<std::string, std::pair<plat::reg::ValueType, std::vector<std::uint8_t>>>;

// Keys have the form "subkey|name", with prefix "" at the top: value File1 in subkey Recent of X
// becomes "\X\Recent|File1". Status codes are not checked, and `names` is reused for the subkey
// list.
void Collect(const plat::reg::Key& key, const std::string& prefix, Snapshot& out) {
  std::vector<std::string> names;
  key.ValueNames(names);
  for (const std::string& name : names) {
    plat::reg::Value value;
    key.QueryValue(name, value);
    out[prefix + "|" + name] = {value.type, value.data};
  }
  key.SubKeyNames(names);
  for (const std::string& name : names) {
    plat::reg::Key sub;
    key.OpenSub(name, plat::reg::Access::Read, sub);
    // operator[] inserts an entry of default type with no bytes, so an empty subkey still shows up
    // in a comparison.
    out[prefix + "\\" + name + "|"];  // empty keys count too
    Collect(sub, prefix + "\\" + name, out);
  }
}

// The default "Software" covers every vendor; a key that can't be opened gives an empty snapshot.
Snapshot Take(Root root, const std::string& path = "Software") {
  Snapshot out;
  plat::reg::Key key;
  if (plat::reg::Key::Open(root, path, plat::reg::Access::Read, View::Default, key) ==
      plat::reg::kSuccess)
    Collect(key, "", out);
  return out;
}

std::string Old(const std::string& name) { return kOld + name; }
std::string New(const std::string& name) { return kNew + name; }

using VendorMigrationTest = RegistryTest;

TEST_F(VendorMigrationTest, CopiesProductKeysAndCommonAndKeepsTheOldOnes) {
  PutString(Root::CurrentUser, Old("Ampliora Zovadiz 7"), "InstallationDir", "/opt/az7");
  PutString(Root::CurrentUser, Old("Ampliora Zovadiz 7\\Recent"), "File1", "a.png");
  PutValue(Root::CurrentUser, Old("Ampliora Zovadiz 6"), "Zoom", plat::reg::Value::Dword(3));
  PutString(Root::CurrentUser, Old("Common"), "Language", "zh_TW");
  const Snapshot before = Take(Root::CurrentUser, "Software\\Harrowdale");

  scMigrateVendorKeys();

  EXPECT_EQ(GetString(Root::CurrentUser, New("Ampliora Zovadiz 7"), "InstallationDir"), "/opt/az7");
  EXPECT_EQ(GetString(Root::CurrentUser, New("Ampliora Zovadiz 7\\Recent"), "File1"), "a.png");
  EXPECT_EQ(GetValue(Root::CurrentUser, New("Ampliora Zovadiz 6"), "Zoom"),
            plat::reg::Value::Dword(3));
  EXPECT_EQ(GetString(Root::CurrentUser, New("Common"), "Language"), "zh_TW");
  // The old tree is compared whole against its earlier snapshot, so migration must copy and never
  // move or alter.
  EXPECT_EQ(Take(Root::CurrentUser, "Software\\Harrowdale"), before);
  // No key is created for a version that had no old key.
  EXPECT_FALSE(KeyExists(Root::CurrentUser, New("Ampliora Zovadiz 5")));
}

// An existing new key wins as a whole: none of the old values, not even ones it lacks, are merged
// into it.
TEST_F(VendorMigrationTest, NeverOverwritesAndChangesNothingTheSecondTime) {
  PutString(Root::CurrentUser, Old("Ampliora Zovadiz 7"), "Zoom", "old");
  PutString(Root::CurrentUser, Old("Ampliora Zovadiz 7"), "OnlyOld", "x");
  PutString(Root::CurrentUser, New("Ampliora Zovadiz 7"), "Zoom", "new");
  PutString(Root::CurrentUser, Old("Orvessa"), "A", "1");

  scMigrateVendorKeys();
  EXPECT_EQ(GetString(Root::CurrentUser, New("Ampliora Zovadiz 7"), "Zoom"), "new");
  EXPECT_FALSE(GetString(Root::CurrentUser, New("Ampliora Zovadiz 7"), "OnlyOld"));
  EXPECT_EQ(GetString(Root::CurrentUser, New("Orvessa"), "A"), "1");

  // A value added under the old key after the first run must not be copied by the second run, so
  // once it is removed from the second snapshot both snapshots must match.
  const Snapshot once = Take(Root::CurrentUser);
  PutString(Root::CurrentUser, Old("Orvessa"), "B", "added later");
  scMigrateVendorKeys();
  Snapshot twice = Take(Root::CurrentUser);
  twice.erase("\\Harrowdale\\Orvessa|B");
  EXPECT_EQ(twice, once);
}

// When a product's old folder exists under both an earlier and a later name, both feed the target
// under the later name, and no folder is created under the earlier name.
TEST_F(VendorMigrationTest, LoneFolderOfAnEarlierLegacyNameJoinsTheLaterCopy) {
  // Ampliora Professional kept its settings as "Ampliora Pro" and "Curvanta Pro" before.
  PutString(Root::CurrentUser, Old("Ampliora Professional"), "InstallationDir", "/opt/amp");
  PutString(Root::CurrentUser, Old("Ampliora Pro"), "Zoom", "2");

  scMigrateVendorKeys();

  const std::string target = New("Ampliora Professional");
  EXPECT_EQ(GetString(Root::CurrentUser, target, "Zoom"), "2");
  EXPECT_EQ(GetString(Root::CurrentUser, target, "InstallationDir"), "/opt/amp");
  EXPECT_FALSE(KeyExists(Root::CurrentUser, New("Ampliora Pro")));
}

TEST_F(VendorMigrationTest, LaterCopyKeepsItsOwnFolder) {
  PutString(Root::CurrentUser, Old("Ampliora Express"), "InstallationDir", "/opt/first");
  PutString(Root::CurrentUser, Old("Curvanta Lite"), "InstallationDir", "/opt/own");
  PutString(Root::CurrentUser, Old("Curvanta Lite"), "Zoom", "1");

  scMigrateVendorKeys();

  // Where two old folders feed one target, the value from the later folder wins over the earlier
  // folder's.
  EXPECT_EQ(GetString(Root::CurrentUser, New("Ampliora Express"), "InstallationDir"), "/opt/own");
}

TEST_F(VendorMigrationTest, LoneFolderIsCopiedForProductsWithOneName) {
  PutString(Root::CurrentUser, Old("Ampliora Zovadiz 6"), "InstallationDir", "/opt/az6");
  scMigrateVendorKeys();
  EXPECT_EQ(GetString(Root::CurrentUser, New("Ampliora Zovadiz 6"), "InstallationDir"), "/opt/az6");
}

// A nested subkey named after the old vendor, inside a key under the new vendor, is renamed to the
// new vendor's name and not copied.
TEST_F(VendorMigrationTest, FormerVendorSubkeyOfVelmorayIsRenamed) {
  PutString(Root::CurrentUser, New("Velmoray\\Harrowdale"), "Setting", "1");
  scMigrateVendorKeys();
  EXPECT_EQ(GetString(Root::CurrentUser, New("Velmoray\\Quillmark"), "Setting"), "1");
  EXPECT_FALSE(KeyExists(Root::CurrentUser, New("Velmoray\\Harrowdale")));
}

TEST_F(VendorMigrationTest, MachineWideKeysMoveWithinTheMachineHive) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to stand for an administrator";
  PutString(Root::LocalMachine, Old("Ampliora Zovadiz 7"), "InstallationDir", "/opt/az7");
  scMigrateVendorKeys();
  EXPECT_EQ(GetString(Root::LocalMachine, New("Ampliora Zovadiz 7"), "InstallationDir"),
            "/opt/az7");
  // Machine-hive keys are copied within the machine hive, never into the user hive.
  EXPECT_FALSE(KeyExists(Root::CurrentUser, New("Ampliora Zovadiz 7")));
}

TEST_F(VendorMigrationTest, NothingToMigrateLeavesOnlyTheVendorKey) {
  scMigrateVendorKeys();
  // The new vendor key is created even with nothing to migrate and stays empty; the old vendor key
  // is not created.
  EXPECT_TRUE(KeyExists(Root::CurrentUser, "Software\\Quillmark"));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, "Software\\Harrowdale"));
  EXPECT_EQ(Take(Root::CurrentUser, "Software\\Quillmark").size(), 0u);
}

// --- version carry-over ---

class CarryOverTest : public RegistryTest {
 protected:
  // Carry-over keys all live under the new vendor.
  std::string Key(const std::string& product) { return New(product); }
};

TEST_F(CarryOverTest, CopiesTheNewestEarlierVersionWithTypesAndGroups) {
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 6"), "Theme", "dark");
  PutValue(Root::CurrentUser, Key("Ampliora Zovadiz 6"), "Zoom", plat::reg::Value::Dword(150));
  PutValue(Root::CurrentUser, Key("Ampliora Zovadiz 6"), "Blob", plat::reg::Value::Binary({1, 2}));
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 6"), "installationdir", "/opt/az6");
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 6"), "LastAskedCheckForUpdate", "1");
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 6"), "LastCheckForUpdate", "1");
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 6\\Recent\\Deep"), "File1", "a.png");
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 5"), "Theme", "older");
  // Excluded names do not count as settings of the current version.
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 7"), "InstallationDir", "/opt/az7");

  // Expected: version 6 is newest and wins over 5; strings and DWORDs are copied but binary values
  // are not; excluded names, matched without case, and update stamps stay out; nested groups are
  // copied to any depth.
  scCopyPreviousVersionSettings(12);

  const std::string target = Key("Ampliora Zovadiz 7");
  EXPECT_EQ(GetString(Root::CurrentUser, target, "Theme"), "dark");
  EXPECT_EQ(GetValue(Root::CurrentUser, target, "Zoom"), plat::reg::Value::Dword(150));
  EXPECT_FALSE(GetValue(Root::CurrentUser, target, "Blob"));
  EXPECT_EQ(GetString(Root::CurrentUser, target, "InstallationDir"), "/opt/az7");
  EXPECT_FALSE(GetValue(Root::CurrentUser, target, "LastAskedCheckForUpdate"));
  EXPECT_FALSE(GetValue(Root::CurrentUser, target, "LastCheckForUpdate"));
  EXPECT_EQ(GetString(Root::CurrentUser, target + "\\Recent\\Deep", "File1"), "a.png");
}

TEST_F(CarryOverTest, SkipsVersionsWithoutKeysOrSettings) {
  // Version 6 left an empty key behind, version 5 none at all.
  PutKey(Root::CurrentUser, Key("Ampliora Zovadiz 6"));
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 4"), "Theme", "four");
  scCopyPreviousVersionSettings(12);
  EXPECT_EQ(GetString(Root::CurrentUser, Key("Ampliora Zovadiz 7"), "Theme"), "four");
}

TEST_F(CarryOverTest, NewestEarlierVersionWinsEvenWithOnlyExcludedValues) {
  // Version 6 is chosen even though its only value is excluded, so nothing is copied and version 5
  // is never consulted.
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 6"), "InstallationDir", "/opt/az6");
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 5"), "Theme", "five");
  scCopyPreviousVersionSettings(12);
  EXPECT_FALSE(GetValue(Root::CurrentUser, Key("Ampliora Zovadiz 7"), "Theme"));
}

TEST_F(CarryOverTest, DoesNothingWhenTheCurrentVersionHasSettings) {
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 6"), "Theme", "dark");
  // Any real setting in the current version blocks the carry-over entirely.
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 7"), "Zoom", "100");
  scCopyPreviousVersionSettings(12);
  EXPECT_FALSE(GetValue(Root::CurrentUser, Key("Ampliora Zovadiz 7"), "Theme"));
}

TEST_F(CarryOverTest, StopsAtAnotherProductLine) {
  app_.facts.productId = 8;
  // A key named by the base name alone, with no version digit, is not taken as an earlier version.
  PutString(Root::CurrentUser, Key("Ampliora"), "Theme", "other line");
  scCopyPreviousVersionSettings(8);
  EXPECT_FALSE(GetValue(Root::CurrentUser, Key("Ampliora Zovadiz 3"), "Theme"));
}

TEST_F(CarryOverTest, NoProductDoesNothing) {
  PutString(Root::CurrentUser, Key("Ampliora Zovadiz 6"), "Theme", "dark");
  // With no product nothing runs, and not even the target key is created.
  scCopyPreviousVersionSettings(scNoProduct);
  EXPECT_FALSE(KeyExists(Root::CurrentUser, Key("Ampliora Zovadiz 7")));
}

TEST(ProductBaseName, DropsOneTrailingVersionDigit) {
  struct Case {
    const char* name;
    const char* base;
  };
  // Only a single digit after a space is removed: "Tamberlo 23" keeps both digits, a lone "7"
  // stays because no space precedes it, and " 7" becomes "".
  for (const Case& c : {Case{"Ampliora Zovadiz 7", "Ampliora Zovadiz"}, Case{"Ampliora", "Ampliora"},
                        Case{"Tamberlo 23", "Tamberlo 23"}, Case{"7", "7"}, Case{" 7", ""},
                        Case{"", ""}}) {
    EXPECT_EQ(scProductBaseName(c.name), c.base) << c.name;
  }
}

}  // namespace
}  // namespace sc::testing
