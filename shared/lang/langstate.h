// State shared by the units of the language library (not part of its interface).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/string.h>

#include "shared/lang/lang.h"

namespace sc::lang {

struct LanguageRow {
  const char* code;
  const char* englishName;
  const char* nativeName;  // UTF-8
};
const LanguageRow& Language(unsigned index);  // out of range: index 0

struct State {
  int current = 0;
  bool chineseOnly = false;
  // The translations already converted, for the language of the previous look-up.
  int cacheLanguage = -1;
  std::vector<wxString> rowCache;
  std::array<wxString, scLanguageCount> nameCache;
  std::unique_ptr<wxLocale> locale;
};
State& GetState();

void ClearCache();

// Texts are ordered by their UTF-16 code units, as the string table is sorted and searched.
std::u16string ToUtf16(const wxString& text);

// Routes the toolkit's message translation to the string table for the current language.
void InstallToolkitTranslations();

}  // namespace sc::lang
