/*
 * Creates a folder together with any missing parents and removes it again on uninstall. DoInstall
 * notes which folders of the chain were absent, makes the whole path, and keeps in created_ those
 * that now exist. Uninstall walks upward from the folder, removing each level that exists and is
 * empty. Both methods report failures but return true.
 */
#include <vector>

#include <plat/diskfile.h>
#include <wx/filename.h>

#include "setup/program/progresslabel.h"
#include "setup/program/report.h"
#include "setup/program/steps.h"
#include "shared/ixa/filesys.h"

namespace {
constexpr char kUnit[] = "program\\stepcreatedir";
constexpr char kFunction[] = "siCreateDirStep::Uninstall";

bool IsEmptyFolder(FileSys& disk, const wxString& folder) {
  const std::wstring pattern = (folder + wxFILE_SEP_PATH + "*").ToStdWstring();
  std::vector<std::wstring> found;
  // The folder counts as empty only when both the plain search and the search for folders come
  // back with zero.
  return disk.Find(found, pattern, 0) == 0 && disk.Find(found, pattern, FileSys::kFindFolders) == 0;
}
}  // namespace

bool siCreateDirStep::DoInstall() {
  if (!disk_ || folder_.empty()) return true;
  // The missing folders of the chain, outermost first; a path has only so many.
  std::vector<wxString> missing;
  // For "C:\A\B\C" where only "C:\A" exists, the walk up collects missing = {"C:\A\B", "C:\A\B\C"}
  // and stops at "C:\A".
  for (wxFileName folder = wxFileName::DirName(folder_); folder.GetDirCount() > 0;
       folder.RemoveLastDir()) {
    const wxString path = folder.GetPath(wxPATH_GET_VOLUME);
    if (disk_->DirExists(path.ToStdWstring())) break;
    missing.insert(missing.begin(), path);
  }
  const bool made = disk_->MakeDir(folder_.ToStdWstring());
  for (const wxString& path : missing)
    if (disk_->DirExists(path.ToStdWstring())) created_.push_back(path);
  if (!made)
    siReportError(kUnit, "siCreateDirStep::DoInstall",
                  wxString::Format(scTranslate("Couldn't create folder '%s'"), folder_));
  return true;
}

void siCreateDirStep::RemoveCreatedFolders() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    // The walk runs innermost first and stops at the first folder that is not empty or cannot be
    // removed, because every outer folder contains that one.
    if (!disk_ || !IsEmptyFolder(*disk_, *it) || !plat::RemoveEmptyFolder(it->utf8_string())) break;
  }
  created_.clear();
}

bool siCreateDirStep::Uninstall() {
  if (!disk_ || folder_.empty()) return true;
  wxFileName folder = wxFileName::DirName(folder_);
  while (folder.GetDirCount() > 0) {
    const wxString path = folder.GetPath(wxPATH_GET_VOLUME);
    if (!disk_->DirExists(path.ToStdWstring())) break;
    // Whatever the user put there stays, and so does the folder.
    if (!IsEmptyFolder(*disk_, path)) break;
    if (!plat::RemoveEmptyFolder(path.utf8_string())) {
      siReportError(kUnit, kFunction,
                    wxString::Format(scTranslate("Couldn't remove folder '%s'"), path));
      break;
    }
    folder.RemoveLastDir();
  }
  return true;
}

// Only the path is recorded. A restored step therefore has no created_ list, and its Uninstall
// relies on the emptiness checks alone.
void siCreateDirStep::Save() { WriteString("strPath", folder_); }

void siCreateDirStep::Load() { ReadString("strPath", folder_); }

wxString siCreateDirStep::GetDescription(const siProgressLabel* label) const {
  return siFitPathToLabel(scTranslate("Creating folder '%s'"), folder_, label);
}
