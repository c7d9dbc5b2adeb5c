// The stub's language table (code and English name) and the ways to find a row in it. The table
// is constant; any thread may call these.
#pragma once

#include <cstdint>
#include <string_view>

namespace stubframework::utils {

struct Language {
  std::string_view code;  // "en", "jp", "tw", ...
  std::string_view name;  // "English", ...
};

inline constexpr int kLanguageCount = 108;
inline constexpr int kEnglishRow = 1;

// Row 0 ("other") for an index outside the table.
const Language& LanguageAt(int row);

// The row whose code equals `code` exactly; 0 when none.
int LanguageRowByCode(std::string_view code);

// The row for a Windows language id (LANGID); 0 when the id is not covered.
int LanguageRowByLangId(std::uint16_t langId);

// The row for the user's default UI language.
int UserLanguageRow();

// Records the chosen install language ("install_language" under the base key, 32-bit view).
// The caller also keeps the row's name and sets the property "lang" to its code.
bool WriteInstallLanguage(std::string_view baseKey, int row);

}  // namespace stubframework::utils
