// Languages and translated strings. Every user-visible text is English in the code and
// translated at run time from a table compiled into the program; the toolkit's own texts go
// through the same table.
//
// This build offers only Chinese: once the language has been determined, every language whose
// code does not begin with "zh" counts as not offered and becomes Simplified Chinese.
#pragma once

#include <vector>

#include <wx/string.h>

// Size of the language table; index 0 (English) is the fallback.
inline constexpr int scLanguageCount = 25;
// Stands for the current language where an index is expected.
inline constexpr unsigned scCurrentLanguageIndex = 0x789ABCDE;

// The translation of an English text into the current language, or the text itself.
wxString scTranslate(const wxString& text);
// As scTranslate; a text beginning with "&" is looked up (and returned) without it.
wxString scTranslateMenuText(const wxString& text);

// The language's name in its own language ("繁體字 (Traditional Chinese)"); the English name
// when that cannot be converted.
wxString scLanguageName(unsigned index);
wxString scLanguageEnglishName(unsigned index);
// The locale code ("zh_TW"); scCurrentLanguageIndex for the current language.
wxString scLocaleCode(unsigned index);

// What scFindLanguage answers when no language fits and it is not lenient.
inline constexpr int scNoLanguage = -1;
// The index whose code equals `code`, else the first whose code shares its first two letters,
// else 0 when `lenient`, scNoLanguage otherwise.
int scFindLanguage(const wxString& code, bool lenient);

// Makes the language current (0 when out of range) with a toolkit locale for it.
void scSetLanguage(int index);
int scGetLanguage();

// Determines the language from `code`, or when it is empty from the stored setting and the
// system's language, sets it and returns its index (0 when none could be found).
int scApplyLanguageCode(const wxString& code);

// False for codes outside the Chinese-only restriction once it is in force.
bool scIsLanguageOffered(const wxString& code);
// The languages the welcome page lists, in table order.
std::vector<int> scOfferedLanguages();

// True for languages whose texts carry no keyboard mnemonics (Japanese, Chinese, Korean, Thai,
// Arabic).
bool scLanguageHasNoMnemonics();

// Ends the toolkit locale before the toolkit itself shuts down.
void scReleaseLanguage();

// The rule that turns the system's language into a locale code: its canonical code, or
// "ja_JP" on a system whose ANSI code page is 932. Empty when the system's language is unknown.
wxString scSystemLanguageCode(const wxString& canonicalSystemCode, unsigned ansiCodePage);

namespace scTesting {
// Back to the state at start: English, no restriction, empty caches.
void ResetLanguageState();
// Number of rows of the string table and a row's cell (nullptr or "" when empty).
int StringTableRowCount();
const char* StringTableCell(int row, int language);
}  // namespace scTesting
