/*
 * Tests ProductInfo against a sandboxed registry. Building one sets fixed product constants,
 * English as the language and the bitness property, and writes the language name to the base key.
 * Channel, status and product id come from the record and ignore values stored before
 * construction, while the self-update code falls back to the key only when the record leaves it
 * unset. Setters write through to the base key, so a later ProductInfo sees them.
 */
#include "stub/core/productinfo.h"

#include <gtest/gtest.h>

#include "sandbox.h"
#include "stub/core/registry.h"

namespace stubframework::core {
namespace {

namespace reg = plat::reg;

constexpr const char* kBase = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";

class ProductRecord : public ::testing::Test {
 protected:
  // Stores a raw DWORD rather than text, so the DWORD reading path can be tested. ASSERT_EQ in a
  // void helper ends only the helper, not the calling test.
  static void StoreDword(const char* name, std::uint32_t value) {
    reg::Key key;
    ASSERT_EQ(reg::Key::Create(reg::Root::CurrentUser,
                               "SOFTWARE\\Tessaly\\stubframework\\Figmora\\20",
                               reg::Access::Write, reg::View::Bits64, key),
              reg::kSuccess);
    ASSERT_EQ(key.SetValue(name, reg::Value::Dword(value)), reg::kSuccess);
  }

  plat::testing::Sandbox sandbox_;
};

TEST_F(ProductRecord, CreationSetsTheConstantsEnglishAndTheBitness) {
  ProductInfo product;
  EXPECT_EQ(product.baseKey(), kBase);
  EXPECT_EQ(product.productId(), "Figmora");
  EXPECT_EQ(product.productVersion(), "20.1.0.10");
  EXPECT_EQ(product.channel(), "test");
  EXPECT_EQ(product.clientVersion(), "1.0");
  EXPECT_EQ(product.status(), 4);
  EXPECT_EQ(product.installLanguage(), "English");
  EXPECT_EQ(product.properties().Get("lang"), "en");
  // osbits is "64" exactly when the architecture is x64, otherwise "32".
  EXPECT_EQ(product.properties().Get("osbits"), product.architecture() == "x64" ? "64" : "32");
  EXPECT_EQ(utils::ReadRegValue(kBase, "install_language"), "English");
}

TEST_F(ProductRecord, StoredValuesDoNotOverrideWhatTheRecordHolds) {
  utils::WriteRegValue(kBase, "channel", "beta", false);
  utils::WriteRegValue(kBase, "status", "2", false);
  utils::WriteRegValue(kBase, "product_id", "Other", false);
  ProductInfo product;
  EXPECT_EQ(product.channel(), "test");
  EXPECT_EQ(product.status(), 4);
  EXPECT_EQ(product.productId(), "Figmora");
}

TEST_F(ProductRecord, AnUnsetSelfUpdateCodeFallsBackToTheStoredValue) {
  const struct {
    const char* stored;  // nullptr: none
    std::int32_t code;
  } cases[] = {
      {nullptr, kUnset}, {"956436", 956436}, {"abc", 0}, {"-7", -7}, {"99999999999", 0},
  };
  // Each case deletes the value first, so no earlier case leaks in, and then reads it through a
  // fresh ProductInfo. Non-numeric text reads as 0, "-7" keeps its sign, and 99999999999, too
  // large for int32, reads as 0. With no value the code stays kUnset.
  for (const auto& c : cases) {
    utils::DeleteRegValue(kBase, "selfupdate_code");
    if (c.stored) utils::WriteRegValue(kBase, "selfupdate_code", c.stored, true);
    ProductInfo product;
    EXPECT_EQ(product.selfUpdateCode(), c.code) << (c.stored ? c.stored : "none");
  }
}

TEST_F(ProductRecord, AStoredDwordReadsAsItsNumberAndIsKept) {
  StoreDword("selfupdate_code", 956436);
  ProductInfo product;
  // The DWORD 956436 reads as kSelfUpdateExitCode. The next lines delete the value and still see
  // the same code, which shows it was read once at construction and kept.
  EXPECT_EQ(product.selfUpdateCode(), kSelfUpdateExitCode);
  utils::DeleteRegValue(kBase, "selfupdate_code");
  EXPECT_EQ(product.selfUpdateCode(), kSelfUpdateExitCode) << "the value read is kept";
}

TEST_F(ProductRecord, SettersWriteTheBaseKey) {
  ProductInfo product;
  product.SetChannel("release");
  product.SetStatus(2);
  // SetSelfUpdateCode takes no argument; the checks below show it stores 956436 and writes it to
  // the key as decimal text.
  product.SetSelfUpdateCode();
  EXPECT_EQ(product.channel(), "release");
  EXPECT_EQ(product.status(), 2);
  EXPECT_EQ(product.selfUpdateCode(), 956436);
  EXPECT_EQ(utils::ReadRegValue(kBase, "channel"), "release");
  EXPECT_EQ(utils::ReadRegValue(kBase, "status"), "2");
  EXPECT_EQ(utils::ReadRegValue(kBase, "selfupdate_code"), "956436");
  // A later run that never set its code still sees the stored request.
  EXPECT_EQ(ProductInfo().selfUpdateCode(), 956436);
}

TEST_F(ProductRecord, LanguageSetterTakesOnlyRowsOfTheTable) {
  const struct {
    int row;
    bool taken;
    const char* name;
    const char* code;
  } cases[] = {
      {12, true, "Simplified Chinese", "zh"},
      {0, true, "Other", "other"},
      {107, true, "Zulu", "zu"},
      {108, false, "Zulu", "zu"},
      {-1, false, "Zulu", "zu"},
  };
  ProductInfo product;
  // One ProductInfo runs through the cases in order, so each refused row must leave the last
  // accepted one in place: Zulu at 107, in the name, the lang property and the registry. Row 107
  // is the last one taken.
  for (const auto& c : cases) {
    EXPECT_EQ(product.SetLanguage(c.row), c.taken) << c.row;
    EXPECT_EQ(product.installLanguage(), c.name) << c.row;
    EXPECT_EQ(product.properties().Get("lang"), c.code) << c.row;
    EXPECT_EQ(utils::ReadRegValue(kBase, "install_language"), c.name) << c.row;
  }
}

}  // namespace
}  // namespace stubframework::core
