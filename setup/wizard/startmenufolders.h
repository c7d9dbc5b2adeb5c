// The names of the folders in a Start-menu folder, for the program group page's list.
#pragma once

#include <wx/arrstr.h>
#include <wx/dir.h>

// Adds the name of every folder met and does not descend into it; files are ignored.
class StartMenuFolderCollector : public wxDirTraverser {
 public:
  explicit StartMenuFolderCollector(wxArrayString& names) : names_(names) {}

  wxDirTraverseResult OnFile(const wxString& filename) override;
  wxDirTraverseResult OnDir(const wxString& dirname) override;

 private:
  wxArrayString& names_;
};

// The visible folders directly in `folder`, in the order the file system reports them; empty
// when the folder cannot be read.
wxArrayString siCollectStartMenuFolders(const wxString& folder);

// The same for the current user's Programs menu folder.
wxArrayString siCollectUserStartMenuFolders();
