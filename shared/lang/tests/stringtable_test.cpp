/*
 * Checks the translated string table through the scTesting accessors. The English column must be
 * in strictly ascending UTF-16 code-unit order, which the look-up's binary search depends on. Both
 * Chinese cells of every row must be present and valid UTF-8, and must keep the English text's
 * printf conversions, the position of its first "&" and its count of line feeds.
 */
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/lang/lang.h"
#include "shared/lang/langstate.h"

namespace {

constexpr int kSimplified = 3;
constexpr int kTraditional = 4;

std::u16string Utf16(const char* utf8) { return sc::lang::ToUtf16(wxString::FromUTF8(utf8)); }

// The printf conversions of a text, in order ("%s", "%u", ...); "%%" is no conversion.
std::vector<std::string> Conversions(const std::string& text) {
  // Group 1 is either a second "%" or a conversion body, so "%%" is consumed whole and then
  // dropped; for example, "100%% of %s" yields only "%s".
  static const std::regex conversion(R"(%(%|[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z)?[diouxXeEfgGcsp]))");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion);
       it != std::sregex_iterator(); ++it)
    if ((*it)[1] != "%") found.push_back(it->str());
  return found;
}

TEST(StringTable, IsSortedOrdinallyForBinarySearch) {
  const int rows = scTesting::StringTableRowCount();
  // The row count is pinned, so adding or removing a table row means changing this number.
  ASSERT_EQ(rows, 151);
  EXPECT_STREQ(scTesting::StringTableCell(0, 0), "%s %s Setup");
  // u16string comparison orders by char16_t code units, the same order CandidateRow uses; strict
  // "less" also rules out duplicate keys.
  for (int row = 1; row < rows; ++row)
    EXPECT_LT(Utf16(scTesting::StringTableCell(row - 1, 0)), Utf16(scTesting::StringTableCell(row, 0)))
        << "row " << row;
}

TEST(StringTable, EveryRowHasBothChineseTranslationsWithTheSameConversions) {
  for (int row = 0; row < scTesting::StringTableRowCount(); ++row) {
    const std::string english = scTesting::StringTableCell(row, 0);
    for (int language : {kSimplified, kTraditional}) {
      SCOPED_TRACE(english + " / " + std::to_string(language));
      const char* cell = scTesting::StringTableCell(row, language);
      ASSERT_NE(cell, nullptr);
      ASSERT_STRNE(cell, "");
      // FromUTF8 gives an empty string for invalid input, and the assertion above has already
      // ruled out a cell that is really empty.
      EXPECT_FALSE(wxString::FromUTF8(cell).empty()) << "not valid UTF-8";
      EXPECT_EQ(Conversions(cell), Conversions(english));
      // Both finds give npos when neither text has an "&", so texts without a mnemonic pass; only
      // the first "&" is compared.
      EXPECT_EQ(std::string(cell).find('&'), english.find('&'));
      const auto lineFeeds = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
      EXPECT_EQ(lineFeeds(cell), lineFeeds(english));
    }
  }
}

}  // namespace
