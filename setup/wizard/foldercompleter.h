// Completion of folder names while the user types a path.
#pragma once

#include <wx/textcompleter.h>

class wxTextEntry;

// Offers the folders that begin with what follows the last separator of the typed text.
class siFolderCompleter : public wxTextCompleterSimple {
 public:
  void GetCompletions(const wxString& prefix, wxArrayString& res) override;
};

// Directory completion for a folder field: the toolkit's own where it has one, else ours.
void siAddFolderCompletion(wxTextEntry* field);
