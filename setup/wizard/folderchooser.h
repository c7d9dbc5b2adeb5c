// The folder chooser behind "Browse...".
#pragma once

#include <wx/string.h>

class wxWindow;

// Shows the toolkit's folder chooser titled `title`, starting at `start`, which is created
// first when it does not exist (folders created only for this are removed again unless the
// user picks one of them). The chosen folder, or empty when the user cancels.
wxString siChooseFolder(wxWindow* parent, const wxString& title, const wxString& start);
