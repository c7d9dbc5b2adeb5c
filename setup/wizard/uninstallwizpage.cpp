/*
 * Shows the uninstall page and runs the removal without user input. OnShow queues a Next press,
 * OnNextPressed starts the removal the first time, and RunUninstallation executes the program's
 * steps one by one while it updates the status text and the gauge.
 */
#include "setup/wizard/uninstallwizpage.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "setup/program/programbase.h"
#include "setup/program/runmode.h"
#include "setup/wizard/statuslabel.h"
#include "setup/wizard/textfit.h"
#include "shared/lang/lang.h"

namespace {
// The gauge of an uninstallation without steps.
constexpr int kEmptyRange = 10;
}  // namespace

void siUninstallWizPage::CreateControls() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  const wxString fullName =
      program.GetProperty(ppVendorName) + " " + program.GetProperty(ppDisplayName);
  const int border = wxSizerFlags::GetDefaultBorder();

  wxStaticText* text = siCreateLongText(
      this, wxString::Format(scTranslate("Uninstalling %s..."), fullName), CharWidths(64));
  caption_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
  status_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  gauge_ = new wxGauge(this, wxID_ANY, kEmptyRange, wxDefaultPosition, wxDefaultSize,
                       wxGA_HORIZONTAL);

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(text, 0, wxALL | wxEXPAND, border);
  box->AddStretchSpacer();
  box->Add(caption_, 0, wxALL | wxEXPAND, border);
  box->Add(status_, 0, wxALL | wxEXPAND, border);
  box->AddStretchSpacer();
  box->Add(gauge_, 0, wxALL | wxEXPAND, border);
  GetBoxSizer()->Add(box, 1, wxEXPAND);
}

void siUninstallWizPage::OnShow() {
  // Next stays disabled and Back and Cancel stay hidden. The press is queued with AddPendingEvent,
  // so it is handled only after OnShow has returned.
  EnableButton(wxID_FORWARD, false);
  HideBackAndCancel();
  wxButton* next = WizardButton(wxID_FORWARD);
  if (!next) return;
  wxCommandEvent press(wxEVT_BUTTON, wxID_FORWARD);
  press.SetEventObject(next);
  GetEventHandler()->AddPendingEvent(press);
}

bool siUninstallWizPage::OnNextPressed() {
  // wxSafeYield inside the loop lets events through, so a second Next press can arrive during the
  // run; it is refused. done_ keeps the removal to a single run, and later presses just move on.
  if (running_) return false;
  if (!done_) {
    done_ = true;
    running_ = true;
    RunUninstallation();
    running_ = false;
  }
  return true;
}

void siUninstallWizPage::RunUninstallation() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  siSetEngineOperation(rmUninstall);
  const int steps = program.GetStepCount();
  gauge_->SetRange(steps > 0 ? steps : kEmptyRange);
  caption_->SetLabelText(scTranslate("Uninstalling:"));
  siStatusLabel status(status_);
  int executed = 0;
  int result;
  // Runs until ExecuteStep returns srFinished or above. Only results below that count as executed
  // steps, and the gauge value is clamped to the range in case more steps run than GetStepCount
  // reported.
  do {
    result = program.ExecuteStep();
    if (result < srFinished) ++executed;
    status.SetText(program.GetCurrentDescription(&status));
    gauge_->SetValue(std::min(executed, gauge_->GetRange()));
    // Lets the page repaint and handle events between steps.
    wxSafeYield();
  } while (result < srFinished);
  // With no steps the gauge used the range of 10, and it is filled at the end.
  if (steps == 0) gauge_->SetValue(kEmptyRange);
}
