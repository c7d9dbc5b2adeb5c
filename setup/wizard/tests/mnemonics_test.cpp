/*
 * Table tests for siAssignMnemonicLabels: each row gives the labels and taken letters, the labels
 * expected afterwards and the letters expected back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "setup/wizard/mnemonics.h"

namespace {

struct MnemonicCase {
  const char* name;
  std::vector<const char*> labels;
  const char* taken;
  std::vector<const char*> expected;
  const char* returned;
};

class MnemonicLabels : public ::testing::TestWithParam<MnemonicCase> {};

TEST_P(MnemonicLabels, GivesFirstFreeLetterByPosition) {
  const MnemonicCase& c = GetParam();
  std::vector<wxString> labels;
  for (const char* label : c.labels) labels.push_back(wxString::FromUTF8(label));
  const wxString returned = siAssignMnemonicLabels(labels, c.taken);
  ASSERT_EQ(labels.size(), c.expected.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i], wxString::FromUTF8(c.expected[i])) << "label " << i;
  }
  EXPECT_EQ(returned, c.returned);
}

// Worked rows: in "No now" both first letters are N, which "Name" already took, so position 1
// gives O. The taken "b" blocks B in either case, so "back" gets A, and the result keeps the
// caller's lower-case "b". A leading non-ASCII letter is outside A-Z, so the next letter is
// marked. "Save &" keeps its trailing "&" and reserves nothing, so "Start" still gets S.
const MnemonicCase kCases[] = {
    {"FirstLetters", {"Browse...", "Create icons"}, "", {"&Browse...", "&Create icons"}, "BC"},
    {"SameFirstLetterTakesNextWord", {"Browse...", "Back up"}, "", {"&Browse...", "Back &up"}, "BU"},
    {"SecondLettersAfterFirstLetters", {"Name", "No now"}, "", {"&Name", "N&o now"}, "NO"},
    {"ExistingMarkKeptAndReserved", {"Yellow", "&Yes"}, "", {"Y&ellow", "&Yes"}, "E"},
    {"TakenLettersAvoided", {"Next step"}, "NB", {"Next &step"}, "NBS"},
    {"TakenLettersAnyCase", {"back"}, "b", {"b&ack"}, "bA"},
    {"PunctuationSkipped", {"< Back", "Next >"}, "", {"< &Back", "&Next >"}, "BN"},
    {"NonAsciiLettersSkipped", {"\xc3\x9c" "bersicht"}, "", {"\xc3\x9c" "&bersicht"}, "B"},
    {"TextAfterTabUntouched", {"Print\tCtrl+P"}, "", {"&Print\tCtrl+P"}, "P"},
    {"EmptyLabelStaysEmpty", {"", "Help"}, "", {"", "&Help"}, "H"},
    {"NoFreeLetterLeavesLabel", {"Ab"}, "AB", {"Ab"}, "AB"},
    {"TrailingAmpersandIsNoMark", {"Save &", "Start"}, "", {"Save &", "&Start"}, "S"},
    {"WordsSplitAtLineBreaks", {"View\nhelp"}, "V", {"View\n&help"}, "VH"},
};

INSTANTIATE_TEST_SUITE_P(Table, MnemonicLabels, ::testing::ValuesIn(kCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
