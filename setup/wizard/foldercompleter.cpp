/*
 * Completes typed paths with the subfolders of the folder named before the last separator.
 */
#include "setup/wizard/foldercompleter.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textentry.h>

void siFolderCompleter::GetCompletions(const wxString& prefix, wxArrayString& res) {
  const size_t separator = prefix.find_last_of(wxFileName::GetPathSeparators());
  // Text without a separator names no folder to list.
  if (separator == wxString::npos) return;
  // The parent keeps its trailing separator so parent + name is a full path; "C:\Pro" gives parent
  // "C:\" and start "Pro".
  const wxString parent = prefix.substr(0, separator + 1);
  const wxString start = prefix.substr(separator + 1);

  wxLogNull quiet;  // folders that cannot be read offer nothing
  wxDir dir(parent);
  if (!dir.IsOpened()) return;
  wxString name;
  for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); found;
       found = dir.GetNext(&name)) {
    if (name.StartsWith(start)) res.push_back(parent + name);
  }
  res.Sort();
}

void siAddFolderCompletion(wxTextEntry* field) {
  // Our completer is used only when the toolkit reports no directory completion of its own.
  if (!field->AutoCompleteDirectories()) field->AutoComplete(new siFolderCompleter);
}
