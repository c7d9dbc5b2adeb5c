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
  return disk.Find(found, pattern, 0) == 0 && disk.Find(found, pattern, FileSys::kFindFolders) == 0;
}
}  // namespace

bool siCreateDirStep::DoInstall() {
  if (disk_ && !folder_.empty()) disk_->MakeDir(folder_.ToStdWstring());
  return true;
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
      siReportError(kUnit, kFunction, wxString::Format(siTr("Couldn't remove folder '%s'"), path));
      break;
    }
    folder.RemoveLastDir();
  }
  return true;
}

void siCreateDirStep::Save() { WriteString("strPath", folder_); }

void siCreateDirStep::Load() { ReadString("strPath", folder_); }

wxString siCreateDirStep::GetDescription(const siProgressLabel* label) const {
  return siFitPathToLabel(siTr("Creating folder '%s'"), folder_, label);
}
