// The installation folder as the user types it: cleaning it up and testing that it can be
// written.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

// Removes the characters that are forbidden in file names ("*?:\"<>|") after the volume
// separator, the blanks around that separator, and the trailing blanks of every folder
// component; components that end up empty are dropped. The whole text counts as a folder.
// Empty text gives empty text.
wxString siNormaliseFolder(const wxString& text, wxPathFormat format = wxPATH_NATIVE);

// Creates the folder (with missing parents) and a scratch file in it. Whatever the test
// created is removed again; true when the file could be created.
bool siIsFolderWritable(const wxString& folder);

// `name` without the characters that are forbidden in file names, blanks trimmed at both ends.
wxString siCleanFileName(const wxString& name);
