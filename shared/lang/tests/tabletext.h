// The string table read directly, for tests that check what a program shows in a language
// without going through the look-up that the program uses.
#pragma once

#include <string>

#include "shared/lang/lang.h"

namespace scTesting {

// The cell of `language` in the row whose English text is `english`; `english` itself when
// there is no such row or the cell is empty.
inline std::string TableTranslation(const std::string& english, int language) {
  for (int row = 0; row < StringTableRowCount(); ++row) {
    const char* cell = StringTableCell(row, 0);
    if (!cell || english != cell) continue;
    const char* translated = StringTableCell(row, language);
    return translated && *translated ? translated : english;
  }
  return english;
}

}  // namespace scTesting
