// The language table and the choice of language.
#include <wx/log.h>
#include <wx/translation.h>

#include "shared/config/config.h"
#include "shared/lang/langstate.h"

namespace sc::lang {

namespace {

// Indexes follow this order: 0 is the fallback, and 3 and 4 are the Chinese rows. scFindLanguage
// and scOfferedLanguages both walk the table from the start, so reordering changes which row a
// prefix finds.
constexpr std::array<LanguageRow, scLanguageCount> kLanguages = {{
    {"en_GB", "English", "English"},
    {"ar", "Arabic", "Arabic"},
    {"id_ID", "Indonesian", "Bahasa Indonesia"},
    {"zh_CN", "Chinese (Simplified)", "简体字 (Simplified Chinese)"},
    {"zh_TW", "Chinese (Traditional)", "繁體字 (Traditional Chinese)"},
    {"cs_CZ", "Czech", "Czech"},
    {"da_DK", "Danish", "Dansk"},
    {"de_DE", "German", "Deutsch"},
    {"es_ES", "Spanish", "Español"},
    {"el_GR", "Greek", "Ελληνικά"},
    {"fa_IR", "Farsi", "فارسی (Farsi)"},
    {"fr_FR", "French", "Français"},
    {"it_IT", "Italian", "Italiano"},
    {"ja_JP", "Japanese", "日本語 (Japanese)"},
    {"ko_KR", "Korean", "Korean"},
    {"hu_HU", "Hungarian", "Magyar"},
    {"nl_NL", "Dutch", "Nederlands"},
    {"ru_RU", "Russian", "русский (Russian)"},
    {"pl_PL", "Polish", "Polski"},
    {"pt_BR", "Portuguese (Brazilian)", "Português (Brasileiro)"},
    {"ro_RO", "Romanian", "Română"},
    {"sr_YU", "Serbian", "Srpski"},
    {"fi_FI", "Finnish", "Suomi"},
    {"sv_SE", "Swedish", "Svenska"},
    {"tr_TR", "Turkish", "Türkçe"},
}};

constexpr char kFallbackCode[] = "zh_CN";
// This is the default for reading the stored setting. Getting it back in any case, "en_US"
// included, means no stored choice counts and the system's language is asked.
constexpr char kNoLanguageStored[] = "EN_US";
constexpr unsigned kJapaneseCodePage = 932;

// The system's ANSI code page. Linux has none; the locale's language already says Japanese.
constexpr unsigned kSystemAnsiCodePage = 0;

wxString SystemLanguageCode() {
  const int language = wxLocale::GetSystemLanguage();
  wxString canonical;
  // An unknown system language leaves the code empty, which scApplyLanguageCode ignores.
  if (language != wxLANGUAGE_UNKNOWN && language != wxLANGUAGE_DEFAULT)
    canonical = wxLocale::GetLanguageCanonicalName(language);
  // kSystemAnsiCodePage is never 932, so the canonical code always passes through here.
  return scSystemLanguageCode(canonical, kSystemAnsiCodePage);
}

}  // namespace

const LanguageRow& Language(unsigned index) {
  return kLanguages[index < kLanguages.size() ? index : 0];
}

State& GetState() {
  static State state;
  return state;
}

}  // namespace sc::lang

using sc::lang::GetState;
using sc::lang::Language;

wxString scLanguageName(unsigned index) {
  if (index >= static_cast<unsigned>(scLanguageCount)) index = 0;
  wxString& cached = GetState().nameCache[index];
  // The name is converted once per index. An empty conversion is not kept and is tried again on
  // the next call, and the English name is answered instead.
  if (cached.empty()) cached = wxString::FromUTF8(Language(index).nativeName);
  return cached.empty() ? scLanguageEnglishName(index) : cached;
}

wxString scLanguageEnglishName(unsigned index) {
  return wxString::FromUTF8(Language(index).englishName);
}

wxString scLocaleCode(unsigned index) {
  if (index == scCurrentLanguageIndex) index = static_cast<unsigned>(GetState().current);
  return wxString::FromUTF8(Language(index).code);
}

int scFindLanguage(const wxString& code, bool lenient) {
  // Matching is case-sensitive: "ZH_TW" has no exact row, and its prefix "ZH" matches no code's
  // first two letters either.
  for (int i = 0; i < scLanguageCount; ++i)
    if (code == Language(i).code) return i;
  const wxString prefix = code.Left(2);
  // The first row in table order wins, so "zh_HK" falls to index 3. An empty code's prefix is
  // empty and matches nothing.
  for (int i = 0; i < scLanguageCount; ++i)
    if (prefix == wxString(Language(i).code).Left(2)) return i;
  return lenient ? 0 : scNoLanguage;
}

void scSetLanguage(int index) {
  sc::lang::State& state = GetState();
  if (index < 0 || index >= scLanguageCount) index = 0;
  state.current = index;
  // Cached translations belong to the previous language and must go.
  sc::lang::ClearCache();

  wxLogNull quiet;  // a locale that the system lacks is no error for the program
  // The old locale goes before the new one is made. A code the toolkit does not know leaves no
  // locale at all, while translations still come from the table.
  state.locale.reset();
  if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(Language(index).code)) {
    state.locale = std::make_unique<wxLocale>();
    // No toolkit catalog is loaded: its texts come from the string table installed below.
    state.locale->Init(info->Language, wxLOCALE_DONT_LOAD_DEFAULT);
  }
  sc::lang::InstallToolkitTranslations();
}

int scGetLanguage() {
  return GetState().current;
}

void scReleaseLanguage() {
  GetState().locale.reset();
  wxTranslations::Set(nullptr);
}

bool scIsLanguageOffered(const wxString& code) {
  // Until scApplyLanguageCode has run, every code is offered.
  return !GetState().chineseOnly || code.StartsWith("zh");
}

std::vector<int> scOfferedLanguages() {
  std::vector<int> offered;
  for (int i = 0; i < scLanguageCount; ++i)
    if (scIsLanguageOffered(Language(i).code)) offered.push_back(i);
  return offered;
}

bool scLanguageHasNoMnemonics() {
  const wxString code = scLocaleCode(scCurrentLanguageIndex);
  for (const char* prefix : {"ja", "zh", "ko", "th", "ar"})
    if (code.StartsWith(prefix)) return true;
  return false;
}

wxString scSystemLanguageCode(const wxString& canonicalSystemCode, unsigned ansiCodePage) {
  if (ansiCodePage == sc::lang::kJapaneseCodePage) return "ja_JP";
  return canonicalSystemCode;
}

int scApplyLanguageCode(const wxString& requested) {
  // The restriction starts with the first determination and stays until the state is reset for
  // tests.
  GetState().chineseOnly = true;
  wxString code = requested;
  if (code.empty()) {
    code = scGetLanguageSetting(sc::lang::kNoLanguageStored);
    if (code.Upper() == sc::lang::kNoLanguageStored) {
      const wxString system = sc::lang::SystemLanguageCode();
      if (!system.empty()) code = system;
    }
  }
  // A code outside "zh" becomes "zh_CN". "fr_FR" ends as index 3, and so does an "EN_US" left over
  // when neither the setting nor the system gave a language.
  if (!scIsLanguageOffered(code)) code = sc::lang::kFallbackCode;
  const int index = scFindLanguage(code, false);
  if (index == scNoLanguage) return 0;
  scSetLanguage(index);
  return index;
}

void scTesting::ResetLanguageState() {
  scReleaseLanguage();
  sc::lang::State& state = GetState();
  state.current = 0;
  // Unlike scReleaseLanguage, this also lifts the Chinese-only restriction.
  state.chineseOnly = false;
  sc::lang::ClearCache();
}
