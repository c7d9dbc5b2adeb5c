/*
 * Copies one file from the installation payload onto the disk. OnInstall first checks that the
 * source is in the payload and opens it. It then copies in a loop: on failure it builds a message
 * whose hint depends on what stood at the target and asks whether to retry. On a confirmed cancel
 * it reports the error and aborts the installer. Program-type files are marked executable
 * afterwards, and the file's size becomes the step's weight.
 */
#include "setup/program/copystepbase.h"

#include <plat/diskfile.h>
#include <plat/msgbox.h>
#include <wx/filename.h>

#include "setup/program/programbase.h"
#include "setup/program/report.h"
#include "shared/ixa/filesys.h"

namespace {
constexpr char kUnit[] = "program\\stepdatafilecopy";
constexpr char kFunction[] = "siDataFileCopyStep::OnInstall";

bool IsProgramFile(const wxString& extension) {
  // The extension is compared in lower case, so "DLL" and "dll" both count as program files.
  const wxString ext = extension.Lower();
  return ext == "exe" || ext == "dll" || ext == "8be" || ext == "8bf" || ext == "8bi" ||
         ext == "8li";
}

wxString Caption() {
  InstallerProgramBase* program = siGetInstallerProgram();
  // Without an installer program the message box has an empty caption.
  return program ? program->GetWizardTitle() : wxString();
}

plat::MsgResult Ask(const wxString& text, plat::MsgButtons buttons, plat::MsgIcon icon,
                    plat::MsgResult safeAnswer) {
  plat::MsgRequest request;
  request.text = text.utf8_string();
  request.caption = Caption().utf8_string();
  request.buttons = buttons;
  request.icon = icon;
  request.safeAnswer = safeAnswer;
  return plat::ShowMessage(request);
}

wxString CopyErrorText(const wxString& target, bool existed, bool folderInTheWay,
                       bool programFile) {
  wxString hint;
  // The hints are checked in order: a folder at the target, then a target that did not exist
  // (likely a full disk), then a program file that may still be running, then a file in use.
  if (folderInTheWay)
    hint = scTranslate("A folder of that name stands in its place.");
  else if (!existed)
    hint = scTranslate("Perhaps the disk is full?");
  else if (programFile)
    hint = scTranslate("Perhaps a previous version of the software is still running?");
  else
    hint = scTranslate("Perhaps the file is still in use by another application?");
  return wxString::Format(scTranslate("An error occured while creating '%s'"), target) + "\n" +
         hint;
}

// Retry, or Cancel confirmed: whoever cannot answer aborts.
bool UserWantsRetry(const wxString& text) {
  if (Ask(text, plat::MsgButtons::RetryCancel, plat::MsgIcon::Error, plat::MsgResult::Cancel) ==
      plat::MsgResult::Retry)
    return true;
  // No: the copy is tried again.
  return Ask(scTranslate("Are you sure you want to abort?"), plat::MsgButtons::YesNo,
             plat::MsgIcon::Question, plat::MsgResult::Yes) != plat::MsgResult::Yes;
}
}  // namespace

siDataFileCopyStep::siDataFileCopyStep(const wxString& source, const wxFileName& target)
    : qmiCopyStepBase(wxFileName(source, wxPATH_WIN), target), payloadPath_(source) {}

bool siDataFileCopyStep::OnInstall() {
  // Payload names are built with backslashes on every platform.
  const std::wstring source = source_.GetFullPath(wxPATH_WIN).ToStdWstring();
  const wxString target = target_.GetFullPath();
  const wxString sourceName = source_.GetFullName();
  const bool programFile = IsProgramFile(source_.GetExt());
  if (!payload_ || !disk_ || !payload_->Exists(source)) {
    siReportError(kUnit, kFunction,
                  wxString::Format(scTranslate("Unable to install '%s': The file was not found."),
                                   sourceName));
    return false;
  }
  IxaFilePtr file(payload_->OpenRead(source));
  if (!file) {
    siReportError(
        kUnit, kFunction,
        wxString::Format(scTranslate("Unable to install '%s': The file could not be opened."),
                         sourceName));
    return false;
  }
  for (;;) {
    // Whether the target existed is sampled before each attempt, so the hint describes the target
    // as it stood when that copy began.
    const bool existed = disk_->Exists(target.ToStdWstring());
    if (disk_->CopyFrom(file.get(), target.ToStdWstring(), kCopyChunk)) break;
    const wxString error =
        CopyErrorText(target, existed, disk_->DirExists(target.ToStdWstring()), programFile);
    if (!UserWantsRetry(error)) {
      // Said once more where errors go, which is all a silent run leaves behind.
      siReportError(kUnit, kFunction, error);
      InstallerProgramBase::Abort(3);
      return false;  // only reached when the abort action lets the caller go on
    }
  }
  // Only files whose extension is in IsProgramFile's list are made executable.
  if (programFile) plat::SetExecutable(target.utf8_string());
  weight_ = static_cast<std::uint32_t>(file->GetSize());
  return true;
}
