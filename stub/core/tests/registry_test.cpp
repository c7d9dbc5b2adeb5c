/*
 * Tests the path-based registry helpers against a sandboxed registry. A path begins with a root in
 * short or long form and any case, which SplitRoot strips. Reads try the 64-bit view and fall back
 * to the 32-bit one. DWORDs read as signed decimal text, values of 256 characters or more read as
 * absent, and a path without a known root fails every helper.
 */
#include "stub/core/registry.h"

#include <gtest/gtest.h>

#include "sandbox.h"

namespace stubframework::utils {
namespace {

namespace reg = plat::reg;

constexpr const char* kBase = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";

// Expected result for one path: the root found or nullopt, plus the text left in path after the
// root and its backslash.
struct RootCase {
  const char* path;
  std::optional<reg::Root> root;
  const char* rest;
};

TEST(RegistryPaths, SplitRoot) {
  const RootCase cases[] = {
      {"HKCU\\Software\\X", reg::Root::CurrentUser, "Software\\X"},
      {"hkcu\\Software\\X", reg::Root::CurrentUser, "Software\\X"},
      {"HKEY_CURRENT_USER\\Software", reg::Root::CurrentUser, "Software"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", reg::Root::LocalMachine, "SOFTWARE\\X"},
      {"HKLM", reg::Root::LocalMachine, ""},
      {"HKCR\\.txt", reg::Root::ClassesRoot, ".txt"},
      {"HKU\\.DEFAULT", reg::Root::Users, ".DEFAULT"},
      {"HKCC\\System", reg::Root::CurrentConfig, "System"},
      {"HKEY_DTN_DATA\\x", reg::Root::DynData, "x"},
      {"HKEY_CURRENT_USERS\\Software", std::nullopt, "HKEY_CURRENT_USERS\\Software"},
      {"Software\\X", std::nullopt, "Software\\X"},
      {"", std::nullopt, ""},
  };
  // SplitRoot edits path in place, and when no root matches it leaves the path whole. "HKLM" alone
  // yields its root with an empty rest.
  for (const auto& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(SplitRoot(path), c.root) << c.path;
    EXPECT_EQ(path, c.rest) << c.path;
  }
}

class RegistryHelpers : public ::testing::Test {
 protected:
  // Writes through the raw key API, so a test can store value types the text writer does not
  // produce, such as a DWORD.
  void SetRaw(reg::Root root, const char* subKey, const char* name, const reg::Value& value,
              reg::View view = reg::View::Bits64) {
    reg::Key key;
    ASSERT_EQ(reg::Key::Create(root, subKey, reg::Access::Write, view, key), reg::kSuccess);
    ASSERT_EQ(key.SetValue(name, value), reg::kSuccess);
  }

  plat::testing::Sandbox sandbox_;
};

TEST_F(RegistryHelpers, WritesAndReadsText) {
  // The last argument picks the view; false writes to the 32-bit view, as the fallback test shows.
  EXPECT_TRUE(WriteRegValue(kBase, "channel", "beta", false));
  EXPECT_EQ(ReadRegValue(kBase, "channel"), "beta");
  EXPECT_EQ(ReadRegValue(kBase, "missing"), std::nullopt);
  EXPECT_EQ(ReadRegValue("HKCU\\SOFTWARE\\Nothing", "channel"), std::nullopt);
}

TEST_F(RegistryHelpers, ReadsFallBackToThe32BitView) {
  const char* path = "HKLM\\SOFTWARE\\Tessaly\\Only32";
  ASSERT_TRUE(WriteRegValue(path, "v", "from 32", false));
  reg::Key key;
  // Opening the 64-bit view fails, which proves the value lives only in the 32-bit view, yet
  // ReadRegValue still finds it.
  EXPECT_NE(reg::Key::Open(reg::Root::LocalMachine, "SOFTWARE\\Tessaly\\Only32", reg::Access::Read,
                           reg::View::Bits64, key),
            reg::kSuccess);
  EXPECT_EQ(ReadRegValue(path, "v"), "from 32");

  ASSERT_TRUE(WriteRegValue(path, "v", "from 64", true));
  // Once both views hold the value, the 64-bit one is read first.
  EXPECT_EQ(ReadRegValue(path, "v"), "from 64");
}

TEST_F(RegistryHelpers, DwordsReadAsSignedDecimal) {
  SetRaw(reg::Root::CurrentUser, "SOFTWARE\\T", "all", reg::Value::Dword(0xFFFFFFFFu));
  SetRaw(reg::Root::CurrentUser, "SOFTWARE\\T", "release", reg::Value::Dword(394802));
  // 0xFFFFFFFF reads as -1 because the DWORD is interpreted as signed.
  EXPECT_EQ(ReadRegValue("HKCU\\SOFTWARE\\T", "all"), "-1");
  EXPECT_EQ(ReadRegValue("HKCU\\SOFTWARE\\T", "release"), "394802");
}

TEST_F(RegistryHelpers, ValuesLongerThanTheReadBufferAreNotFound) {
  const struct {
    std::size_t chars;
    bool found;
  } cases[] = {{255, true}, {256, false}, {300, false}};
  // 255 characters still read but 256 do not, so a longer value reads as missing rather than cut
  // short.
  for (const auto& c : cases) {
    const std::string text(c.chars, 'v');
    ASSERT_TRUE(WriteRegValue(kBase, "long", text, true));
    EXPECT_EQ(ReadRegValue(kBase, "long").has_value(), c.found) << c.chars;
  }
}

TEST_F(RegistryHelpers, DeletesValuesAndLeafKeys) {
  const std::string child = std::string(kBase) + "\\ResumeRecord\\ExtractFolders";
  ASSERT_TRUE(WriteRegValue(child, "a", "1", false));
  ASSERT_TRUE(WriteRegValue(kBase, "b", "2", true));

  // With false, a key that has a subkey is refused. The leaf deletes once and then fails because
  // it is gone.
  EXPECT_FALSE(DeleteRegKey(std::string(kBase) + "\\ResumeRecord", false));  // has a subkey
  EXPECT_TRUE(DeleteRegKey(child, false));
  EXPECT_EQ(ReadRegValue(child, "a"), std::nullopt);
  EXPECT_FALSE(DeleteRegKey(child, false));

  EXPECT_TRUE(DeleteRegValue(kBase, "b"));
  EXPECT_FALSE(DeleteRegValue(kBase, "b"));
}

TEST_F(RegistryHelpers, APathWithoutAKnownRootFailsEveryHelper) {
  const char* path = "HKEY_CURRENT_USERS\\SOFTWARE\\X";
  EXPECT_FALSE(WriteRegValue(path, "v", "x", true));
  EXPECT_EQ(ReadRegValue(path, "v"), std::nullopt);
  EXPECT_FALSE(DeleteRegValue(path, "v"));
  EXPECT_FALSE(DeleteRegKey(path, true));
  // A bare root has no subkey to delete, so the call fails even with true.
  EXPECT_FALSE(DeleteRegKey("HKCU", true));
}

}  // namespace
}  // namespace stubframework::utils
