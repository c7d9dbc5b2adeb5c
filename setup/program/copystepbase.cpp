/*
 * Holds what the copy steps share. Construction registers the target's folder so that a
 * folder-creation step comes before the copy. Only the target survives Save and Load, and
 * uninstalling deletes that target file.
 */
#include "setup/program/copystepbase.h"

#include "setup/program/programbase.h"
#include "setup/program/progresslabel.h"
#include "setup/program/report.h"
#include "shared/ixa/filesys.h"

// This runs before the caller adds the step itself, so the folder step lands in front of it.
qmiCopyStepBase::qmiCopyStepBase(const wxFileName& source, const wxFileName& target)
    : source_(source), target_(target) {
  if (InstallerProgramBase* program = siGetInstallerProgram())
    program->RegisterFolder(target_.GetPath(wxPATH_GET_VOLUME));
}

void qmiCopyStepBase::Save() { WriteString("strTarget", target_.GetFullPath()); }

// A step loaded from the log has an empty source.
void qmiCopyStepBase::Load() {
  wxString target;
  ReadString("strTarget", target);
  target_ = wxFileName(target);
}

wxString qmiCopyStepBase::GetDescription(const siProgressLabel* label) const {
  return siFitPathToLabel(scTranslate("Installing file '%s'"), target_.GetFullPath(), label);
}

bool qmiCopyStepBase::OnUninstall() {
  const wxString target = target_.GetFullPath();
  // An empty record names nothing; never let it stand for a folder.
  if (!disk_ || target_.GetFullName().empty()) return false;
  if (!disk_->Exists(target.ToStdWstring())) return false;
  return disk_->Delete(target.ToStdWstring());
}
