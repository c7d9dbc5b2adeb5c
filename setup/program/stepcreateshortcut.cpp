/*
 * Creates a shell link to a program in a chosen folder and deletes it on uninstall. DoInstall and
 * Uninstall build the link file name the same way: location, name, then the platform's link
 * extension. The link's working folder is the program's own folder. A step restored by Load gets
 * its location, program and name back from the record.
 */
#include <plat/shelllink.h>

#include "setup/program/programbase.h"
#include "setup/program/progresslabel.h"
#include "setup/program/report.h"
#include "setup/program/steps.h"
#include "shared/ixa/filesys.h"

namespace {
constexpr char kUnit[] = "program\\stepcreateshortcut";
constexpr char kFunction[] = "siCreateShortcutStep::Uninstall";
}  // namespace

siCreateShortcutStep::siCreateShortcutStep(const wxFileName& program, const wxString& location,
                                           const wxString& name)
    : program_(program), location_(location), name_(name) {
  // The location is registered with the installer program only when one exists at the time the
  // step is built.
  if (InstallerProgramBase* installer = siGetInstallerProgram()) installer->RegisterFolder(location_);
}

wxString siCreateShortcutStep::GetShortcutFile() const {
  wxFileName file(location_, name_);
  // The name may hold dots of its own; the extension is always appended.
  return file.GetFullPath() + "." + plat::ShellLinkExtension();
}

bool siCreateShortcutStep::DoInstall() {
  plat::ShellLink link;
  link.target = program_.GetFullPath().utf8_string();
  link.workingDir = program_.GetPath(wxPATH_GET_VOLUME).utf8_string();
  // The link is written directly and does not go through disk_.
  return plat::SaveShellLink(link, GetShortcutFile().utf8_string());
}

bool siCreateShortcutStep::Uninstall() {
  // Without a disk or a name there is nothing to find, and that counts as success.
  if (!disk_ || name_.empty()) return true;
  const std::wstring file = GetShortcutFile().ToStdWstring();
  // A link that is already gone counts as removed; only a failed delete returns false.
  if (!disk_->Exists(file)) return true;
  if (disk_->Delete(file)) return true;
  siReportError(kUnit, kFunction,
                wxString::Format(scTranslate("Unable to remove shortcut '%s'."), name_));
  return false;
}

void siCreateShortcutStep::Save() {
  WriteString("strShortcutPath", location_);
  WriteString("strProgramPath", program_.GetFullPath());
  WriteString("strShortcutName", name_);
}

void siCreateShortcutStep::Load() {
  wxString program;
  ReadString("strShortcutPath", location_);
  ReadString("strProgramPath", program);
  ReadString("strShortcutName", name_);
  // The program is rebuilt from the full path that Save stored.
  program_ = wxFileName(program);
}

wxString siCreateShortcutStep::GetDescription(const siProgressLabel* label) const {
  return siFitPathToLabel(scTranslate("Creating shortcut '%s'"), name_, label);
}
