/*
 * Assigns keyboard mnemonics to a list of labels in two passes. The first pass reserves the
 * upper-cased letters in `taken` and every letter already marked with "&". The second pass gives
 * each non-empty, unmarked label the first free A-Z letter, trying position 0 of every word, then
 * position 1, and so on. Only the text before a tab is inspected or changed, and each letter
 * handed out is appended to `taken` for the result.
 */
#include "setup/wizard/mnemonics.h"

#include <algorithm>

#include <wx/arrstr.h>

namespace {

// The part of a label before its first tab (menu-style accelerator text follows a tab).
wxString Visible(const wxString& label) { return label.BeforeFirst('\t'); }

bool HasMnemonic(const wxString& visible) {
  const size_t amp = visible.find('&');
  // An "&" as the last character marks no letter, so "Save &" reserves nothing; the later pass
  // still skips it because it contains "&".
  return amp != wxString::npos && amp + 1 < visible.length();
}

wxArrayString SplitWords(const wxString& text) {
  wxArrayString words;
  wxString word;
  for (wxUniChar c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Marks the first free letter of `visible`; returns the letter, or 0 when none is free.
wxUniChar MarkFreeLetter(wxString& visible, wxString& used) {
  const wxArrayString words = SplitWords(visible);
  size_t longest = 0;
  for (const wxString& w : words) longest = std::max(longest, w.length());
  for (size_t p = 0; p < longest; ++p) {
    for (const wxString& w : words) {
      if (w.length() <= p) continue;
      const wxUniChar letter = wxString(w[p]).Upper()[0];
      if (letter < 'A' || letter > 'Z' || used.Find(letter) != wxNOT_FOUND) continue;
      // The word's position is found with find(w); in "Back up" with 'U' at p = 0 of "up", find
      // gives 5, so "&" goes in at index 5 and the label becomes "Back &up".
      visible.insert(visible.find(w) + p, "&");
      used += letter;
      return letter;
    }
  }
  return 0;
}

}  // namespace

wxString siAssignMnemonicLabels(std::vector<wxString>& labels, const wxString& taken) {
  wxString used = taken.Upper();
  for (const wxString& label : labels) {
    const wxString visible = Visible(label);
    if (HasMnemonic(visible)) used += wxString(visible[visible.find('&') + 1]).Upper();
  }
  wxString result = taken;
  for (wxString& label : labels) {
    wxString visible = Visible(label);
    if (visible.empty() || visible.Find('&') != wxNOT_FOUND) continue;
    const wxUniChar letter = MarkFreeLetter(visible, used);
    if (letter == 0) continue;
    result += letter;
    label = visible + label.substr(Visible(label).length());
  }
  return result;
}
