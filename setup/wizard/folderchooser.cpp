/*
 * Before showing the chooser, creates the start folder so that the dialog can open there,
 * remembering each folder it made. After the choice it removes them again from the innermost
 * outward, keeping any the user chose or that contain the choice. An active test script replaces
 * the dialog.
 */
#include "setup/wizard/folderchooser.h"

#include <vector>

#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "setup/wizard/testscript.h"

namespace {

// The folders that creating `folder` makes, outermost first.
std::vector<wxString> MissingFolders(const wxString& folder) {
  std::vector<wxString> missing;
  wxFileName probe = wxFileName::DirName(folder);
  // Stops at the first existing ancestor or at the root. If only C:\A exists, C:\A\B\C gives
  // {C:\A\B, C:\A\B\C}.
  while (!probe.DirExists() && probe.GetDirCount() > 0) {
    missing.insert(missing.begin(), probe.GetPath());
    probe.RemoveLastDir();
  }
  return missing;
}

bool IsSameOrInside(const wxString& path, const wxString& folder) {
  const wxString sep = wxFileName::GetPathSeparator();
  // The appended separator keeps C:\Apps2 from counting as inside C:\Apps.
  return path == folder || path.StartsWith(folder + sep);
}

wxString AskUser(wxWindow* parent, const wxString& title, const wxString& start) {
  if (siTestScript::IsActive()) return siTestScript::TakeFolderChoice();
  wxDirDialog dialog(parent, title, start, wxDD_DEFAULT_STYLE);
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

}  // namespace

wxString siChooseFolder(wxWindow* parent, const wxString& title, const wxString& start) {
  const std::vector<wxString> created = MissingFolders(start);
  {
    wxLogNull quiet;  // a folder that cannot be made leaves the chooser where it can start
    wxFileName::Mkdir(start, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  }
  const wxString chosen = AskUser(parent, title, start);
  wxLogNull quiet;
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    // Every outer created folder also contains the choice, so the loop stops. Choosing C:\A\B
    // removes C:\A\B\C and keeps C:\A\B.
    if (!chosen.empty() && IsSameOrInside(chosen, *it)) break;
    wxRmdir(*it);  // only empty folders go
  }
  return chosen;
}
