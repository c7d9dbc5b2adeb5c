/*
 * Shows the platform layer's message requests as wxMessageDialog boxes over the current wizard,
 * but only when running with the GUI. Present maps each button set onto at most three dialog
 * buttons, relabels them, and maps the answer back by position. siWizardLogScope collects wxLog
 * messages for its lifetime and shows them as one box when flushed.
 */
#include "setup/wizard/messages.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "plat/msgbox.h"
#include "setup/wizard/appquery.h"
#include "setup/wizard/wizard.h"
#include "shared/app/qmapp.h"
#include "shared/lang/lang.h"

namespace {

long IconStyle(plat::MsgIcon icon) {
  switch (icon) {
    case plat::MsgIcon::Information: return wxICON_INFORMATION;
    case plat::MsgIcon::Warning: return wxICON_WARNING;
    case plat::MsgIcon::Error: return wxICON_ERROR;
    case plat::MsgIcon::Question: return wxICON_QUESTION;
    case plat::MsgIcon::None: break;
  }
  return wxICON_NONE;
}

std::optional<plat::MsgResult> Present(const plat::MsgRequest& request) {
  // A run without the GUI toolkit (silent, no display) cannot show a dialog.
  qmApp* app = siGetQmApp();
  // A non-qmApp application is checked only for being a GUI one; nullopt means no dialog was
  // shown.
  if (!wxTheApp || !wxTheApp->IsGUI() || (app && app->GetUiMode() != qmUiMode::Gui))
    return std::nullopt;
  using plat::MsgButtons;
  using plat::MsgResult;
  long style = IconStyle(request.icon) | wxCENTRE;
  switch (request.buttons) {
    case MsgButtons::Ok: style |= wxOK; break;
    case MsgButtons::OkCancel:
    // Button sets without native buttons reuse the OK/Cancel or Yes/No/Cancel buttons and are
    // relabelled below.
    case MsgButtons::RetryCancel: style |= wxOK | wxCANCEL; break;
    case MsgButtons::YesNo: style |= wxYES_NO; break;
    case MsgButtons::YesNoCancel:
    case MsgButtons::AbortRetryIgnore: style |= wxYES_NO | wxCANCEL; break;
  }
  wxMessageDialog dialog(siGetCurrentWizard(), wxString::FromUTF8(request.text),
                         wxString::FromUTF8(request.caption), style);
  switch (request.buttons) {
    case MsgButtons::Ok: dialog.SetOKLabel(scTranslate("OK")); break;
    case MsgButtons::OkCancel: dialog.SetOKCancelLabels(scTranslate("OK"), scTranslate("Cancel")); break;
    case MsgButtons::RetryCancel: dialog.SetOKCancelLabels("Retry", scTranslate("Cancel")); break;
    case MsgButtons::YesNo: dialog.SetYesNoLabels(scTranslate("Yes"), scTranslate("No")); break;
    case MsgButtons::YesNoCancel: dialog.SetYesNoCancelLabels(scTranslate("Yes"), scTranslate("No"), scTranslate("Cancel")); break;
    case MsgButtons::AbortRetryIgnore: dialog.SetYesNoCancelLabels("Abort", "Retry", "Ignore"); break;
  }
  const int answer = dialog.ShowModal();
  // The first button is OK or Yes and the second is No. Anything else, such as Cancel or closing
  // the box, counts as the third; for AbortRetryIgnore, the button labelled Ignore returns
  // wxID_CANCEL and maps to Ignore.
  const bool first = answer == wxID_OK || answer == wxID_YES;
  const bool second = answer == wxID_NO;
  switch (request.buttons) {
    // A single OK button gives Ok whatever the answer, closing included.
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::OkCancel: return first ? MsgResult::Ok : MsgResult::Cancel;
    case MsgButtons::RetryCancel: return first ? MsgResult::Retry : MsgResult::Cancel;
    case MsgButtons::YesNo: return first ? MsgResult::Yes : MsgResult::No;
    case MsgButtons::YesNoCancel:
      return first ? MsgResult::Yes : second ? MsgResult::No : MsgResult::Cancel;
    case MsgButtons::AbortRetryIgnore:
      return first ? MsgResult::Abort : second ? MsgResult::Retry : MsgResult::Ignore;
  }
  // Reached only for a buttons value outside the listed enumerators.
  return std::nullopt;
}

}  // namespace

void siInstallMessagePresenter() { plat::SetMessagePresenter(Present); }

// Collects the messages of one scope and reports whether any was an error.
struct siWizardLogScope::Target : wxLog {
  wxString text;
  bool hasError = false;

  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    // Lower wxLog levels are more severe, so fatal errors, errors, warnings and messages are kept.
    // A single error turns the box into an error box.
    if (level > wxLOG_Message) return;  // status, information and debugging stay quiet
    if (!text.empty()) text += "\n";
    text += msg;
    if (level <= wxLOG_Error) hasError = true;
  }

  // The buffer is cleared before the box is shown, so anything logged meanwhile starts a new batch
  // instead of being shown again.
  void Flush() override {
    if (text.empty()) return;
    plat::MsgRequest request;
    request.text = text.utf8_string();
    request.caption = (siGetAppDisplayName() + " " + scTranslate(hasError ? "Error" : "Warning"))
                          .utf8_string();
    request.buttons = plat::MsgButtons::Ok;
    request.icon = hasError ? plat::MsgIcon::Error : plat::MsgIcon::Warning;
    request.safeAnswer = plat::MsgResult::Ok;
    text.clear();
    hasError = false;
    plat::ShowMessage(request);
  }
};

siWizardLogScope::siWizardLogScope() : target_(std::make_unique<Target>()) {
  // SetActiveTarget returns the target it replaces; keeping it lets scopes nest.
  previous_ = wxLog::SetActiveTarget(target_.get());
}

siWizardLogScope::~siWizardLogScope() {
  // Flushing before restoring shows the collected messages; the destructor body runs before
  // target_ is destroyed, so the target is never left active once freed.
  target_->Flush();
  wxLog::SetActiveTarget(previous_);
}
