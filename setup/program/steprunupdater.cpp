/*
 * Removes a recorded earlier installation through the current installer program, which every
 * method fetches again and which may be null. Run first shows the description in the program's
 * progress label and then calls DoInstall.
 */
#include "setup/program/programbase.h"
#include "setup/program/progresslabel.h"
#include "setup/program/report.h"
#include "setup/program/steps.h"

bool siRunUpdaterStep::DoInstall() {
  InstallerProgramBase* program = siGetInstallerProgram();
  if (program && program->HasEarlierInstallation()) program->UninstallPreviousVersion();
  return true;
}

wxString siRunUpdaterStep::GetDescription(const siProgressLabel* label) const {
  InstallerProgramBase* program = siGetInstallerProgram();
  // Without a program the name is empty, and the text still formats.
  const wxString name = program ? program->GetProperty(ppDisplayName) : wxString();
  return wxString::Format(scTranslate("Uninstalling previous version of %s"), name);
}

bool siRunUpdaterStep::Run() {
  InstallerProgramBase* program = siGetInstallerProgram();
  if (program && program->GetProgressLabel())
    program->GetProgressLabel()->SetText(GetDescription(program->GetProgressLabel()));
  return DoInstall();
}
