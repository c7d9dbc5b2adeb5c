/*
 * Lists the names of the folders directly inside a Start-menu folder. It runs a wxDir traversal
 * over directories only, in which the collector records each folder's last path component and
 * returns wxDIR_IGNORE so that no folder is entered.
 */
#include "setup/wizard/startmenufolders.h"

#include <wx/filename.h>
#include <wx/log.h>

#include "plat/folders.h"

wxDirTraverseResult StartMenuFolderCollector::OnFile(const wxString&) { return wxDIR_CONTINUE; }

wxDirTraverseResult StartMenuFolderCollector::OnDir(const wxString& dirname) {
  names_.Add(wxFileName(dirname).GetFullName());
  return wxDIR_IGNORE;
}

wxArrayString siCollectStartMenuFolders(const wxString& folder) {
  wxArrayString names;
  wxLogNull quiet;  // an unreadable folder simply offers no names
  wxDir dir(folder);
  if (!dir.IsOpened()) return names;
  StartMenuFolderCollector collector(names);
  // Hidden folders are left out because wxDIR_HIDDEN is not among the flags.
  dir.Traverse(collector, wxEmptyString, wxDIR_DIRS);
  return names;
}

wxArrayString siCollectUserStartMenuFolders() {
  return siCollectStartMenuFolders(wxString::FromUTF8(plat::GetFolder(plat::Folder::Programs)));
}
