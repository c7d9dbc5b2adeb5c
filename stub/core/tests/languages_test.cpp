/*
 * Tests the language table, lookups into it by exact code and by Windows language id, and the
 * registry record of the install language. Out-of-range rows and failed lookups all end at row 0,
 * named "Other" with code "other".
 */
#include "stub/core/languages.h"

#include <gtest/gtest.h>

#include <set>

#include "sandbox.h"
#include "stub/core/registry.h"

namespace stubframework::utils {
namespace {

TEST(Languages, TableRowsAndCodes) {
  std::set<std::string_view> codes;
  for (int row = 0; row < kLanguageCount; ++row) codes.insert(LanguageAt(row).code);
  // Inserting every code into a set and comparing the counts proves that no two rows share a code.
  EXPECT_EQ(codes.size(), static_cast<std::size_t>(kLanguageCount));
  EXPECT_EQ(LanguageAt(0).name, "Other");
  EXPECT_EQ(LanguageAt(kEnglishRow).code, "en");
  EXPECT_EQ(LanguageAt(kEnglishRow).name, "English");
  EXPECT_EQ(LanguageAt(kLanguageCount - 1).name, "Zulu");
  // Both one past the last row and -1 give the fallback row rather than reading outside the table.
  EXPECT_EQ(LanguageAt(kLanguageCount).code, "other");
  EXPECT_EQ(LanguageAt(-1).code, "other");
}

TEST(Languages, ByCodeIsExact) {
  EXPECT_EQ(LanguageRowByCode("jp"), 5);
  EXPECT_EQ(LanguageAt(LanguageRowByCode("tw")).name, "Traditional Chinese");
  // Matching is byte-exact, so "JP" fails on case and "ja" is not a stored code. Both misses, and
  // the empty string, return row 0.
  EXPECT_EQ(LanguageRowByCode("JP"), 0);
  EXPECT_EQ(LanguageRowByCode("ja"), 0);
  EXPECT_EQ(LanguageRowByCode(""), 0);
}

TEST(Languages, ByWindowsLanguageId) {
  const struct {
    std::uint16_t id;
    const char* code;
  } cases[] = {
      {1033, "en"},   {2057, "en"},   {1031, "de"},   {3079, "de"},   {1041, "jp"},
      {1028, "tw"},   {3076, "tw"},   {5124, "tw"},   {2052, "zh"},   {4100, "zh"},
      {0x7C04, "zh"}, {1046, "pt"},   {2070, "pt"},   {2058, "es"},   {3082, "es"},
      {1029, "cs"},   {1045, "pl"},   {0x0429, "fa"}, {1050, "hr"},   {4122, "hr"},
      {5146, "bs"},   {8218, "bs"},   {2074, "sr"},   {12314, "sr"},  {0x7C1A, "other"},
      {0x0491, "gd"}, {0x0405, "cs"}, {0x0412, "ko"}, {0x0005, "other"}, {0x0000, "other"},
      {0x047F, "other"},
  };
  // Several ids map to the same code, so one language accepts more than one id, and any id with no
  // match gives "other". Each id is streamed on failure to name the failing case.
  for (const auto& c : cases) EXPECT_EQ(LanguageAt(LanguageRowByLangId(c.id)).code, c.code) << c.id;
}

TEST(Languages, InstallLanguageIsRecordedByName) {
  plat::testing::Sandbox sandbox;
  const char* base = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";
  EXPECT_TRUE(WriteInstallLanguage(base, kEnglishRow));
  // The registry holds the row's display name, not its code.
  EXPECT_EQ(ReadRegValue(base, "install_language"), "English");
}

}  // namespace
}  // namespace stubframework::utils
