/*
 * Tests the language library against its compiled string table: look-ups and their edge rows,
 * switching languages, the toolkit's own translations and table queries. They also cover the
 * Chinese-only restriction, with the start-up choice from the stored setting and the system
 * locale. Each LanguageTest runs inside a sandbox holding the stored settings and resets the
 * language state before and after. It may set the system locale through environment variables that
 * are restored when the test ends.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include "plat/registry.h"
#include "sandbox.h"
#include "shared/app/tests/testapp.h"
#include "shared/config/config.h"
#include "shared/lang/lang.h"

namespace {

// These are positions in the language table.
constexpr int kEnglish = 0;
constexpr int kSimplified = 3;
constexpr int kTraditional = 4;

// Sets an environment variable for the test's life.
class ScopedEnv {
 public:
  // A null value removes the variable; any earlier value is kept to be put back.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

class LanguageTest : public ::testing::Test {
 protected:
  // The state is reset at both ends so no test inherits another's language, caches or restriction.
  // The constructor body runs after the sandbox and app members exist.
  LanguageTest() { scTesting::ResetLanguageState(); }
  ~LanguageTest() override { scTesting::ResetLanguageState(); }

  // The system's language as the toolkit reads it from the environment.
  void SetSystemLanguage(const char* locale) {
    // Earlier guards are undone first, so the new ones capture, and later restore, the original
    // environment.
    all_.reset();
    messages_.reset();
    lang_.reset();
    all_.emplace("LC_ALL", locale);
    // LC_MESSAGES is removed so it cannot disagree with the other two.
    messages_.emplace("LC_MESSAGES", nullptr);
    lang_.emplace("LANG", locale);
  }

  plat::testing::Sandbox sandbox_;
  qm::testing::TestApp app_;
  std::optional<ScopedEnv> all_, messages_, lang_;
};

TEST_F(LanguageTest, EnglishReturnsEveryTextUnchanged) {
  EXPECT_EQ(scGetLanguage(), kEnglish);
  EXPECT_EQ(scTranslate("Cancel"), "Cancel");
  EXPECT_EQ(scTranslateMenuText("&Cancel"), "Cancel");
  EXPECT_FALSE(scLanguageHasNoMnemonics());
}

TEST_F(LanguageTest, LooksUpRowsAndTheirCaseVariants) {
  scSetLanguage(kSimplified);
  struct Case {
    const char* text;
    const char* expected;  // UTF-8
  };
  for (const Case& c : {
           Case{"Cancel", "取消"},
           Case{"%s %s Setup", "%s %s 安装程序"},  // the first row
           Case{"point", "点"},                    // the last row
           Case{"Gb", "GB"},                       // no row lies between "GB" and "Gb"
           Case{"cancel", "cancel"},               // rows lie between "Cancel" and "cancel"
           Case{"Not a row", "Not a row"},
           Case{"", ""},
           Case{"zzz", "zzz"},
           Case{"!", "!"},  // smaller than every row
       }) {
    EXPECT_EQ(scTranslate(c.text), wxString::FromUTF8(c.expected)) << c.text;
  }
  EXPECT_EQ(scTranslateMenuText("&Help"), wxString::FromUTF8("帮助"));
  // The same row is found with or without the "&".
  EXPECT_EQ(scTranslateMenuText("Help"), wxString::FromUTF8("帮助"));
  EXPECT_TRUE(scLanguageHasNoMnemonics());
}

TEST_F(LanguageTest, SwitchingTheLanguageShowsTheNewTranslations) {
  scSetLanguage(kSimplified);
  EXPECT_EQ(scTranslate("Help"), wxString::FromUTF8("帮助"));
  scSetLanguage(kTraditional);
  EXPECT_EQ(scTranslate("Help"), wxString::FromUTF8("說明"));
  // An index out of range falls back to English.
  scSetLanguage(99);
  EXPECT_EQ(scGetLanguage(), kEnglish);
  EXPECT_EQ(scTranslate("Help"), "Help");
}

TEST_F(LanguageTest, ToolkitTranslationsUseTheSameTable) {
  scSetLanguage(kTraditional);
  EXPECT_EQ(wxGetTranslation("Cancel"), wxString::FromUTF8("取消"));
  // The toolkit's route also drops the "&" before looking up.
  EXPECT_EQ(wxGetTranslation("&Help"), wxString::FromUTF8("說明"));
  EXPECT_EQ(wxGetTranslation("Not a row"), "Not a row");
  scSetLanguage(kSimplified);
  EXPECT_EQ(wxGetTranslation("Help"), wxString::FromUTF8("帮助"));
}

TEST_F(LanguageTest, LanguageTableLookUps) {
  struct Case {
    const char* code;
    bool lenient;
    int index;
  };
  // "zh_HK" has no row and falls to the first "zh" row; "ZH_TW" fails because matching is
  // case-sensitive.
  for (const Case& c : {Case{"zh_TW", false, kTraditional}, Case{"zh_HK", false, kSimplified},
                        Case{"de_DE", false, 7}, Case{"de_AT", false, 7}, Case{"ar", false, 1},
                        Case{"ZH_TW", false, -1}, Case{"xx_XX", false, -1},
                        Case{"xx_XX", true, kEnglish}, Case{"", false, -1}}) {
    EXPECT_EQ(scFindLanguage(c.code, c.lenient), c.index) << c.code;
  }
  EXPECT_EQ(scLocaleCode(kTraditional), "zh_TW");
  // Index 25 is past the table and answers English.
  EXPECT_EQ(scLocaleCode(25), "en_GB");
  scSetLanguage(kTraditional);
  EXPECT_EQ(scLocaleCode(scCurrentLanguageIndex), "zh_TW");
  EXPECT_EQ(scLanguageName(kSimplified), wxString::FromUTF8("简体字 (Simplified Chinese)"));
  EXPECT_EQ(scLanguageEnglishName(kSimplified), "Chinese (Simplified)");
}

TEST_F(LanguageTest, OnlyChineseIsOfferedOnceTheLanguageIsDetermined) {
  EXPECT_TRUE(scIsLanguageOffered("de_DE"));
  // Applying any code switches the restriction on.
  scApplyLanguageCode("zh_TW");
  EXPECT_FALSE(scIsLanguageOffered("de_DE"));
  EXPECT_TRUE(scIsLanguageOffered("zh_HK"));
  // Only indexes 3 and 4 have codes beginning with "zh".
  EXPECT_EQ(scOfferedLanguages(), (std::vector<int>{kSimplified, kTraditional}));
}

TEST_F(LanguageTest, ApplyingACodeHonoursTheRestriction) {
  struct Case {
    const char* code;
    int index;
  };
  for (const Case& c : {Case{"zh_TW", kTraditional}, Case{"zh_CN", kSimplified},
                        Case{"fr_FR", kSimplified}, Case{"zh_HK", kSimplified}}) {
    EXPECT_EQ(scApplyLanguageCode(c.code), c.index) << c.code;
    EXPECT_EQ(scGetLanguage(), c.index) << c.code;
  }
}

TEST_F(LanguageTest, StartUpLanguageComesFromTheStoredSetting) {
  struct Case {
    const char* stored;  // nullptr: nothing stored
    int index;
  };
  // Locale "C" gives no known system language, so stored or default codes decide alone. With
  // nothing stored, the default "EN_US" comes back, is not offered and becomes "zh_CN".
  SetSystemLanguage("C");
  for (const Case& c : {Case{"de_DE", kSimplified}, Case{"zh_TW", kTraditional},
                        Case{"zh_CN", kSimplified}, Case{"en_US", kSimplified},
                        Case{nullptr, kSimplified}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // A fresh sandbox for each case keeps one case's stored setting from reaching the next.
    plat::testing::Sandbox fresh;
    if (c.stored) scSetLanguageSetting(c.stored, false);
    EXPECT_EQ(scApplyLanguageCode(""), c.index);
    // Start-up applies the language but stores nothing.
    EXPECT_EQ(scGetLanguageSetting("none"), c.stored ? c.stored : "none");
  }
}

TEST_F(LanguageTest, SystemLanguageDecidesWhenNoneIsStored) {
  SetSystemLanguage("zh_TW.UTF-8");
  // The test is skipped where the toolkit does not read zh_TW from the environment.
  if (wxLocale::GetSystemLanguage() != wxLANGUAGE_CHINESE_TAIWAN)
    GTEST_SKIP() << "the toolkit sees no system language here (locales not installed)";
  struct Case {
    const char* stored;
    const char* system;
    int index;
  };
  // "en_US" in either case counts as nothing stored, so the system decides; a stored "zh_CN" wins
  // over the system.
  for (const Case& c : {Case{nullptr, "zh_TW.UTF-8", kTraditional},
                        Case{"en_US", "zh_TW.UTF-8", kTraditional},
                        Case{"EN_US", "zh_TW.UTF-8", kTraditional},
                        Case{nullptr, "zh_HK.UTF-8", kSimplified},  // offered, found by "zh"
                        Case{nullptr, "de_DE.UTF-8", kSimplified},
                        Case{"zh_CN", "zh_TW.UTF-8", kSimplified}}) {
    SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " / " + c.system);
    plat::testing::Sandbox fresh;
    if (c.stored) scSetLanguageSetting(c.stored, false);
    SetSystemLanguage(c.system);
    EXPECT_EQ(scApplyLanguageCode(""), c.index);
  }
}

TEST(SystemLanguageRule, JapaneseCodePageWins) {
  // Code page 932 overrides any canonical code; other code pages pass the code through, an empty
  // one included.
  EXPECT_EQ(scSystemLanguageCode("de_DE", 932), "ja_JP");
  EXPECT_EQ(scSystemLanguageCode("de_DE", 1252), "de_DE");
  EXPECT_EQ(scSystemLanguageCode("", 0), "");
}

}  // namespace
