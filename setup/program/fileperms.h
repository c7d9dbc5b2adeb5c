// The executable bit of installed programs.
#pragma once

#include <wx/string.h>

bool siIsExecutable(const wxString& path);
// Readable and executable by everyone, writable by the owner.
bool siMarkExecutable(const wxString& path);
