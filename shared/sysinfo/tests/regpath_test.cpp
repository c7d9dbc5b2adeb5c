/*
 * Checks the textual-path registry helpers against a sandbox. It covers root names in short and
 * long form, in any case and with a trailing separator, fallbacks for missing, non-string and
 * unopened reads, and the order of subkey listing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_fixture.h"
#include "sandbox.h"
#include "shared/sysinfo/regpath.h"

namespace {

using plat::reg::Root;

class RegPath : public ::testing::Test {
 protected:
  plat::testing::Sandbox sandbox;
};

TEST_F(RegPath, OpensByRootName) {
  WriteRegString(Root::CurrentUser, "Software\\Test", "Name", "user");
  WriteRegString(Root::LocalMachine, "SOFTWARE\\Test", "Name", "machine");
  // "HKU" is not in the root table, a path without a root fails, and a trailing "\" is stripped
  // before the key is opened.
  const std::pair<const char*, const char*> cases[] = {
      {"HKCU\\Software\\Test", "user"},
      {"HKEY_CURRENT_USER\\Software\\Test", "user"},
      {"hklm\\software\\test", "machine"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\", "machine"},
      {"HKU\\Software\\Test", "none"},    // not a root name of these helpers
      {"HKLM\\SOFTWARE\\Missing", "none"},
      {"Software\\Test", "none"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(scRegPath::ReadString(scRegPath::Open(path), "Name", "none"), expected);
  }
}

TEST_F(RegPath, ReadsStringsAndFallsBackForTheRest) {
  // An empty value name writes the key's default value, which ReadString(open, "") reads back.
  WriteRegString(Root::LocalMachine, "SOFTWARE\\Test", "", "default value");
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Open(Root::LocalMachine, "SOFTWARE\\Test", plat::reg::Access::Write,
                                 plat::reg::View::Default, key),
            plat::reg::kSuccess);
  ASSERT_EQ(key.SetValue("Number", plat::reg::Value::Dword(7)), plat::reg::kSuccess);
  ASSERT_EQ(key.SetValue("Empty", plat::reg::Value::String("")), plat::reg::kSuccess);

  const auto open = scRegPath::Open("HKLM\\SOFTWARE\\Test");
  EXPECT_EQ(scRegPath::ReadString(open, ""), "default value");
  // An empty string value is returned as it is; only an unreadable value gives the fallback.
  EXPECT_EQ(scRegPath::ReadString(open, "Empty", "??"), "");
  EXPECT_EQ(scRegPath::ReadString(open, "Missing", "??"), "??");
  // A DWORD value is not read as text, so it gives the fallback.
  EXPECT_EQ(scRegPath::ReadString(open, "Number", "??"), "??");
  EXPECT_EQ(scRegPath::ReadString(std::nullopt, "Name", "??"), "??");
}

TEST_F(RegPath, ListsSubKeysInEnumerationOrder) {
  for (const char* name : {"b", "C", "a"}) WriteRegKey(Root::LocalMachine, std::string("SOFTWARE\\List\\") + name);
  // The keys are written as b, C, a but expected as a, b, C, which is case-insensitive
  // alphabetical order rather than write order.
  EXPECT_EQ(scRegPath::SubKeyNames(scRegPath::Open("HKLM\\SOFTWARE\\List")),
            (std::vector<std::string>{"a", "b", "C"}));
  EXPECT_TRUE(scRegPath::SubKeyNames(scRegPath::Open("HKLM\\SOFTWARE\\None")).empty());
}

}  // namespace
