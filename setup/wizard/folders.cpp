#include "setup/wizard/folders.h"

#include <vector>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/time.h>
#include <wx/utils.h>

namespace {

// Forbidden in file names on the system the program was designed for; kept on every platform
// so that an installation folder is valid wherever the product runs.
const wxString kForbidden = "*?:\"<>|";

bool IsBlank(wxUniChar c) { return c == ' '; }

}  // namespace

wxString siNormaliseFolder(const wxString& text, wxPathFormat format) {
  wxString s = text;
  const size_t colon = s.find(':');
  const size_t stop = colon == wxString::npos ? 0 : colon + 1;
  for (size_t i = s.length(); i > stop; --i) {
    if (kForbidden.Find(s[i - 1]) != wxNOT_FOUND) s.erase(i - 1, 1);
  }
  if (colon != wxString::npos) {
    size_t after = colon + 1;
    while (after < s.length() && IsBlank(s[after])) s.erase(after, 1);
    if (colon != 1) {
      size_t sep = colon;
      while (sep > 0 && IsBlank(s[sep - 1])) {
        s.erase(sep - 1, 1);
        --sep;
      }
    }
  }
  if (s.empty()) return s;

  wxFileName folder = wxFileName::DirName(s, format);
  const wxArrayString dirs = folder.GetDirs();
  while (folder.GetDirCount() > 0) folder.RemoveLastDir();
  for (wxString dir : dirs) {
    dir.Trim(true);
    if (!dir.empty()) folder.AppendDir(dir);
  }
  wxString path = folder.GetPath(wxPATH_GET_VOLUME, format);
  // The root alone keeps its separator.
  if (path.empty() && folder.IsAbsolute(format)) {
    path = folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR, format);
  }
  return path;
}

bool siIsFolderWritable(const wxString& folder) {
  // The caller reports the outcome in its own words.
  wxLogNull quiet;
  // The folders that the test creates, outermost first, so that they can be removed again.
  std::vector<wxString> created;
  wxFileName probe = wxFileName::DirName(folder);
  while (!probe.DirExists() && probe.GetDirCount() > 0) {
    created.insert(created.begin(), probe.GetPath());
    probe.RemoveLastDir();
  }
  if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
    for (auto it = created.rbegin(); it != created.rend(); ++it) wxRmdir(*it);
    return false;
  }

  const wxString name = wxString::Format("%d-%d.tmp", static_cast<int>(wxGetProcessId()),
                                         static_cast<int>(wxGetLocalTimeMillis().GetValue() % 1024));
  const wxString file = wxFileName(folder, name).GetFullPath();
  bool writable = false;
  wxFile scratch;
  if (scratch.Create(file, false, wxS_DEFAULT)) {
    writable = true;
    scratch.Close();
    wxRemoveFile(file);
  }
  for (auto it = created.rbegin(); it != created.rend(); ++it) wxRmdir(*it);
  return writable;
}

wxString siCleanFileName(const wxString& name) {
  wxString clean;
  const wxString forbidden = kForbidden + "/\\";
  for (wxUniChar c : name) {
    if (forbidden.Find(c) == wxNOT_FOUND) clean += c;
  }
  clean.Trim(true).Trim(false);
  return clean;
}
