/*
 * Runs the installation from the progress page. The first press of Next, labelled Install, hides
 * Back and Cancel and hands the page's status label to the program. It runs an updater step when
 * an earlier installation exists, applies every wizard page's model, and then executes the
 * program's steps while the gauge and status text follow them. The label is attached to the
 * program only while the steps run. done_ makes the installation happen at most once, and running_
 * rejects presses that arrive through the yields made during the run.
 */
#include "setup/wizard/copyprogresswizpage.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "setup/pages/page.h"
#include "setup/program/programbase.h"
#include "setup/program/steps.h"
#include "setup/wizard/statuslabel.h"
#include "setup/wizard/textfit.h"
#include "setup/wizard/wizard.h"
#include "shared/lang/lang.h"

namespace {

// How often the window catches up with the steps.
constexpr long kRefreshMs = 100;

wxString IntroText(const InstallerProgramBase& program) {
  const wxString fullName = program.GetProperty(ppVendorName) + " " + program.GetProperty(ppDisplayName);
  const wxString format = siGetEngineOperation() != rmInstall
                              ? scTranslate("Setup is now ready to update %s on your computer.")
                              : scTranslate("Setup is now ready to begin installing %s on your computer.");
  return wxString::Format(format, fullName) + "\n" +
         scTranslate("Click Install to continue with the installation, or click Back if you want "
                     "to review or change any settings.");
}

}  // namespace

siCopyProgressWizPage::siCopyProgressWizPage(siPage& model) : siWizPage(model) {}

siCopyProgressWizPage::~siCopyProgressWizPage() {
  InstallerProgramBase* program = siGetInstallerProgram();
  // The label is detached only if the program still points at this page's label, since it will be
  // destroyed with the page.
  if (program && program->GetProgressLabel() == statusLabel_.get()) program->SetProgressLabel(nullptr);
}

void siCopyProgressWizPage::CreateControls() {
  intro_ = siCreateLongText(this, IntroText(*siGetInstallerProgram()), CharWidths(64));
  gauge_ = new wxGauge(this, wxID_ANY, 0, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
  status_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  statusLabel_ = std::make_unique<siStatusLabel>(status_);

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(intro_, 1, wxEXPAND);
  box->Add(status_, 1, wxEXPAND);
  box->Add(gauge_, 0, wxEXPAND);
  GetBoxSizer()->Add(box, 1, wxEXPAND);
}

void siCopyProgressWizPage::OnShow() { SetButtonLabel(wxID_FORWARD, "Install"); }

bool siCopyProgressWizPage::OnNextPressed() {
  // A second press that arrives while the steps run waits for them.
  if (running_) return false;
  // done_ is set before running, so any later press just leaves the page, whatever the outcome.
  if (!done_) {
    done_ = true;
    running_ = true;
    RunInstallation();
    running_ = false;
  }
  return true;
}

void siCopyProgressWizPage::RunInstallation() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  EnableButton(wxID_FORWARD, false);
  HideBackAndCancel();
  program.SetProgressLabel(statusLabel_.get());
  siSetLongText(intro_, scTranslate("Performing installation..."));
  // Repaints the new text and the disabled buttons before the long work starts; it also lets input
  // through, which is why running_ guards OnNextPressed.
  wxSafeYield();

  if (program.HasEarlierInstallation()) {
    siRunUpdaterStep updater;
    updater.Run();
  }
  program.PrepareInstall();
  // Page models are applied after PrepareInstall and before any step runs. Pages that are not
  // siWizPage are skipped in the walk from the first page.
  ApplyPageModels();
  RunSteps();
  // The reason of a failure reaches the user through the wizard's error messages.
  const bool complete = program.CompleteInstallation();

  program.SetProgressLabel(nullptr);
  siSetLongText(intro_, scTranslate(complete ? "Installation complete!" : "Installation failed."));
}

void siCopyProgressWizPage::ApplyPageModels() {
  siWizard* wizard = GetSiWizard();
  for (wxWizardPage* page = wizard ? wizard->GetFirstPage() : nullptr; page; page = page->GetNext()) {
    if (auto* wizPage = dynamic_cast<siWizPage*>(page)) wizPage->GetModel().Apply();
  }
}

void siCopyProgressWizPage::RunSteps() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  gauge_->SetRange(program.GetStepCount());
  statusLabel_->SetText(program.GetCurrentDescription(statusLabel_.get()));
  wxStopWatch watch;
  long due = 0;
  int done = 0;
  // Steps run until ExecuteStep returns anything other than succeeded or failed, so a failed step
  // does not stop the run.
  for (int result = program.ExecuteStep(); result == srSucceeded || result == srFailed;
       result = program.ExecuteStep()) {
    ++done;
    // Refreshes are throttled to one per kRefreshMs. With a refresh at 0 ms, due is 100, so a step
    // ending at 30 ms only counts and one ending at 105 ms refreshes.
    if (watch.Time() < due) continue;
    statusLabel_->SetText(program.GetCurrentDescription(statusLabel_.get()));
    // Clamped in case more steps execute than GetStepCount reported.
    gauge_->SetValue(std::min(done, gauge_->GetRange()));
    wxSafeYield();
    due = watch.Time() + kRefreshMs;
  }
  gauge_->SetValue(gauge_->GetRange());
}
