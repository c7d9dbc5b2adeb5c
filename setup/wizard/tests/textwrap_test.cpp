/*
 * Table tests of siWrapText with a fixed measure instead of a font: each case gives a text, a
 * width in units and the expected lines joined by newlines.
 */
#include <gtest/gtest.h>

#include "setup/wizard/textfit.h"

namespace {

// One unit per character, two for the wide characters of Chinese.
int Measure(const wxString& text) {
  int width = 0;
  for (wxUniChar c : text) width += c.GetValue() >= 0x2E80 ? 2 : 1;
  return width;
}

struct WrapCase {
  const char* name;
  const char* text;
  int width;
  const char* expected;
};

class WrapText : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapText, BreaksLinesToTheWidth) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(siWrapText(wxString::FromUTF8(c.text), c.width, Measure), wxString::FromUTF8(c.expected));
}

// At two units per Chinese character, width 6 holds three of them; the curly quotation marks lie
// below U+2E80 and count one, so 单击“下 takes 2 + 2 + 1 + 2 = 7 of 8 units.
const WrapCase kCases[] = {
    {"FitsAsItIs", "Setup is ready.", 20, "Setup is ready."},
    {"BreaksAtBlanks", "Setup is now ready to begin", 12, "Setup is now\nready to\nbegin"},
    {"KeepsLineBreaks", "one\n\ntwo three", 5, "one\n\ntwo\nthree"},
    {"BreaksLongWord", "C:/Programs/Ampliora", 8, "C:/Progr\nams/Ampl\niora"},
    {"BreaksBetweenChineseCharacters", "安装程序已准备好", 6, "安装程\n序已准\n备好"},
    {"NoBreakBeforeClosingPunctuation", "单击下一步。继续", 10, "单击下一\n步。继续"},
    {"NoBreakAfterOpeningPunctuation", "单击“下一步”继续", 8, "单击“下\n一步”继\n续"},
    {"LatinWordsInChineseStayWhole", "安装 Quillmark Ampliora 程序", 16,
     "安装 Quillmark\nAmpliora 程序"},
};

// The case name becomes the test's name, so each must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, WrapText, ::testing::ValuesIn(kCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
