/*
 * Exercises the registry-backed product settings inside a plat::testing::Sandbox, with
 * AppFactsScope registering product 12 without a product name. The fixture forgets the kept
 * current-product folder both before and after each test, so that cache cannot carry over between
 * tests. The helpers create keys and string values under ASSERT, which on failure returns only
 * from the helper.
 */
#include <gtest/gtest.h>

#include <string>

#include "app_facts_scope.h"
#include "plat/registry.h"
#include "sandbox.h"
#include "shared/products/catalogue.h"
#include "shared/products/installfolder.h"

namespace {

using plat::reg::Root;

// A key without values is enough for scProductKeyExists with an empty value name.
void WriteKey(Root root, const std::string& path) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(root, path, plat::reg::Access::Write, plat::reg::View::Default, key),
            plat::reg::kSuccess);
}

void WriteString(Root root, const std::string& path, const std::string& name,
                 const std::string& text) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(root, path, plat::reg::Access::Write, plat::reg::View::Default, key),
            plat::reg::kSuccess);
  ASSERT_EQ(key.SetValue(name, plat::reg::Value::String(text)), plat::reg::kSuccess);
}

class ProductSettings : public ::testing::Test {
 protected:
  ProductSettings() { scTesting::ForgetCurrentInstallFolder(); }
  ~ProductSettings() override { scTesting::ForgetCurrentInstallFolder(); }

  plat::testing::Sandbox sandbox;
  AppFactsScope app;
};

TEST_F(ProductSettings, KeyTestLooksUserWideThenMachineWide) {
  WriteKey(Root::CurrentUser, "Software\\Quillmark\\Orvessa");
  // Keys written as "SOFTWARE" are still found by look-ups built with "Software", just as
  // "orvessa" below finds "Orvessa".
  WriteString(Root::LocalMachine, "SOFTWARE\\Quillmark\\Orvessa", "InstallationDir", "/opt/o");
  WriteString(Root::LocalMachine, "SOFTWARE\\Quillmark\\Tamberlo", "Other", "x");

  EXPECT_TRUE(scProductKeyExists("Orvessa", ""));
  // The user-wide key exists but lacks the value, so the check goes on to the machine-wide key.
  EXPECT_TRUE(scProductKeyExists("orvessa", "InstallationDir"));  // found machine-wide
  EXPECT_TRUE(scProductKeyExists("Tamberlo", ""));                // machine-wide only
  // The key exists machine-wide but holds only "Other".
  EXPECT_FALSE(scProductKeyExists("Tamberlo", "InstallationDir"));
  EXPECT_FALSE(scProductKeyExists("Quendrix", ""));
}

TEST_F(ProductSettings, ValueIsReadFromTheFirstRegistryNameThatExists) {
  // Only the oldest of the three names of this product has settings.
  WriteString(Root::CurrentUser, "Software\\Quillmark\\Curvanta Lite", "InstallationDir", "/opt/cl");
  wxString dir;
  EXPECT_TRUE(scReadProductValue(0, "", "InstallationDir", dir));
  EXPECT_EQ(dir, "/opt/cl");

  // A newer name that exists wins, even without the value.
  WriteKey(Root::LocalMachine, "SOFTWARE\\Quillmark\\Ampliora Lite");
  dir = "stale";
  // "Ampliora Lite" now comes first among existing names and has no value, so the result is false
  // and the stale text is replaced by "".
  EXPECT_FALSE(scReadProductValue(0, "", "InstallationDir", dir));
  EXPECT_EQ(dir, "");

  EXPECT_FALSE(scReadProductValue(22, "", "InstallationDir", dir));  // no such product
}

TEST_F(ProductSettings, ValueIsReadUserWideBeforeMachineWide) {
  // Product 13's first name, "Ampliora Professional", has no key below "Lumivex", so its second
  // name is used; both roots hold it, and the user-wide value wins.
  WriteString(Root::CurrentUser, "Software\\Quillmark\\Lumivex\\Ampliora Pro", "InstallationDir", "/home/p");
  WriteString(Root::LocalMachine, "SOFTWARE\\Quillmark\\Lumivex\\Ampliora Pro", "InstallationDir", "/opt/p");
  wxString dir;
  EXPECT_TRUE(scReadProductValue(13, "Lumivex", "InstallationDir", dir));
  EXPECT_EQ(dir, "/home/p");
}

TEST_F(ProductSettings, InstallFolderPrefersTheSuiteFolderForOtherProducts) {
  WriteString(Root::CurrentUser, "Software\\Quillmark\\Ampliora Professional", "InstallationDir", "/plain");
  // Product 13 is not the current product (12), so its folder is not kept and each call reads the
  // registry again.
  EXPECT_EQ(scGetProductInstallFolder(13), "/plain");
  WriteString(Root::CurrentUser, "Software\\Quillmark\\Lumivex\\Ampliora Professional", "InstallationDir", "/suite");
  EXPECT_EQ(scGetProductInstallFolder(13), "/suite");
  // An empty folder in the suite's key does not count.
  WriteString(Root::CurrentUser, "Software\\Quillmark\\Lumivex\\Ampliora Professional", "InstallationDir", "");
  EXPECT_EQ(scGetProductInstallFolder(13), "/plain");
  // Product 14 has no keys at all, so neither the suite key nor its own key gives a folder.
  EXPECT_EQ(scGetProductInstallFolder(14), "");
}

TEST_F(ProductSettings, CurrentProductFolderIsLookedUpOnceFromItsOwnKey) {
  WriteString(Root::CurrentUser, "Software\\Quillmark\\Lumivex\\Ampliora Zovadiz 7", "InstallationDir", "/suite");
  WriteString(Root::LocalMachine, "SOFTWARE\\Quillmark\\Ampliora Zovadiz 7", "InstallationDir", "/opt/az7");
  // Without a product name the suite's key is not asked.
  EXPECT_EQ(scGetProductInstallFolder(scCurrentProduct), "/opt/az7");

  WriteString(Root::CurrentUser, "Software\\Quillmark\\Ampliora Zovadiz 7", "InstallationDir", "/later");
  // The user-wide value written later is ignored, because asking by 12 hits the folder kept by the
  // previous call.
  EXPECT_EQ(scGetProductInstallFolder(12), "/opt/az7");
}

TEST_F(ProductSettings, CurrentProductWithProductNameAsksTheSuiteKeyFirst) {
  app.facts.productName = "Lumivex";
  WriteString(Root::CurrentUser, "Software\\Quillmark\\Lumivex\\Ampliora Zovadiz 7", "InstallationDir", "/suite");
  WriteString(Root::CurrentUser, "Software\\Quillmark\\Ampliora Zovadiz 7", "InstallationDir", "/plain");
  EXPECT_EQ(scGetProductInstallFolder(scCurrentProduct), "/suite");
}

TEST_F(ProductSettings, MissingCurrentFolderIsKeptEmpty) {
  EXPECT_EQ(scGetProductInstallFolder(scCurrentProduct), "");
  WriteString(Root::CurrentUser, "Software\\Quillmark\\Ampliora Zovadiz 7", "InstallationDir", "/new");
  // The empty result of the first call is kept, so the value written afterwards is not seen.
  EXPECT_EQ(scGetProductInstallFolder(scCurrentProduct), "");
}

}  // namespace
