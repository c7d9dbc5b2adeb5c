#include "setup/pages/options.h"

#include <plat/diskfile.h>
#include <wx/cmdline.h>
#include <wx/filename.h>

#include "setup/pages/wizardrun.h"
#include "setup/program/programbase.h"
#include "setup/program/report.h"
#include "setup/program/steps.h"
#include "shared/config/config.h"
#include "shared/lang/lang.h"

namespace {

// Folder names under which earlier versions of this product were installed; an installation
// folder ending in one of them is renamed after the display name. This product has none.
const wxArrayString& FormerFolderNames() {
  static const wxArrayString names;
  return names;
}

bool FoundOption(const InstallerProgramBase& program, const char* name, wxString* value) {
  wxCmdLineParser* parser = program.GetParser();
  return parser && parser->Found(name, value);
}

bool FoundSwitch(const InstallerProgramBase& program, const char* name) {
  wxCmdLineParser* parser = program.GetParser();
  return parser && parser->Found(name);
}

}  // namespace

bool siIsScopeChoiceOffered() {
  // Only Windows 95 lacks all-users folders; no system this program runs on is that old.
  return true;
}

wxString siDefaultInstallationFolder() {
  InstallerProgramBase* program = siGetInstallerProgram();
  if (program->IsUpdateRun()) program->LoadInstallationFolder();
  wxFileName folder = program->GetInstallationFolder();
  const wxArrayString dirs = folder.GetDirs();
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (dirs[i] == scFormerVendorKeyName) {
      folder.RemoveDir(i);
      break;
    }
  }
  if (folder.GetDirCount() > 0 &&
      FormerFolderNames().Index(folder.GetDirs().Last()) != wxNOT_FOUND) {
    folder.RemoveLastDir();
    folder.AppendDir(program->GetProperty(ppDisplayName));
  }
  return folder.GetFullPath();
}

wxString siMainProgramPath() {
  InstallerProgramBase* program = siGetInstallerProgram();
  wxFileName path = program->GetInstallationFolder();
  path.SetName(program->GetProperty(ppDisplayName));
  path.SetExt("exe");
  return path.GetFullPath();
}

void siOptionsPage::Init() {
  InstallerProgramBase* program = siGetInstallerProgram();

  wxString folder;
  if (FoundOption(*program, "installdir", &folder) && !folder.empty()) {
    // A relative folder is taken from where the setup was started; recorded relative it would
    // point elsewhere once the uninstaller runs from the temporary folder.
    wxFileName absolute = wxFileName::DirName(folder);
    absolute.MakeAbsolute();
    folderText_ = absolute.GetPath();
  } else {
    folderText_ = siDefaultInstallationFolder();
  }
  program->SetInstallationFolder(folderText_);

  if (FoundSwitch(*program, "allusers") && siIsScopeChoiceOffered() && scCanWriteMachineKey(true))
    program->SetInstallScope(siInstallScope::AllUsers);

  createDesktopIcon_ = !FoundSwitch(*program, "no-desktoplink") && program->HasProgram();

  wxString name;
  if (FoundOption(*program, "desktoplink", &name) && !name.empty())
    desktopIconName_ = name;
  else
    desktopIconName_ = program->GetProperty(ppDisplayName);
}

wxString siDesktopIconNameProblem(const wxString& name) {
  if (plat::IsValidFileName(name.utf8_string())) return wxString();
  return wxString::Format(
      scTranslate("The desktop icon cannot be named '%s': a name may not contain '/' nor be '.' or '..'."),
      name);
}

wxString siOptionsPage::GetProblem() const {
  return createDesktopIcon_ ? siDesktopIconNameProblem(desktopIconName_) : wxString();
}

void siOptionsPage::Apply() {
  if (!createDesktopIcon_) return;
  InstallerProgramBase* program = siGetInstallerProgram();
  program->AddStep(new siCreateShortcutStep(wxFileName(siMainProgramPath()),
                                            program->GetDesktopFolder(), desktopIconName_));
}

siWizPage* siOptionsPage::CreateWizPage() { return siCreateRegisteredWizPage(*this); }
