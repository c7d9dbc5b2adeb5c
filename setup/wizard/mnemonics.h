// Keyboard mnemonics ("&" letters) for the buttons, check boxes and group boxes of a wizard.
#pragma once

#include <vector>

#include <wx/string.h>

class wxWindow;

// Gives every label that is not empty and has no "&" yet the first free letter A-Z found by
// position across its words (first letters of all words, then second letters, ...). Letters in
// `taken` and those already marked in a label are not used. Text after a tab is left alone.
// Returns `taken` followed by the letters given out.
wxString siAssignMnemonicLabels(std::vector<wxString>& labels, const wxString& taken);

// The candidates are the buttons, check boxes and static boxes below `root` (children first when
// descending, `excluded` windows and the OK and Cancel buttons skipped, only the last of
// neighbouring static boxes). In languages whose writing has no mnemonics nothing changes.
// Returns `taken` followed by the letters given out.
wxString AssignMnemonics(wxWindow* root, const std::vector<const wxWindow*>& excluded,
                         bool descend, const wxString& taken);
