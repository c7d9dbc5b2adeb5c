/*
 * Offers ticked-by-default options for starting the product, its help, its read-me and its
 * website, but only when the installation has a main program. On show, an undone installation
 * replaces the text with a failure message and hides every option. Otherwise the read-me may be
 * hidden and the update question is stamped. Finish opens the website at once, queues run steps
 * for the other ticked options and executes them until one does not succeed.
 */
#include "setup/wizard/finishedwizpage.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "setup/pages/options.h"
#include "setup/pages/programgroup.h"
#include "setup/program/programbase.h"
#include "setup/program/steps.h"
#include "setup/wizard/appquery.h"
#include "setup/wizard/textfit.h"
#include "shared/config/config.h"
#include "shared/lang/lang.h"
#include "shared/products/weblinks.h"
#include "shared/sysinfo/sysinfo.h"

namespace {

// Products whose Japanese editions come without a read-me.
bool HasNoJapaneseReadme(int productId) {
  // Linear search over a fixed list; any id not listed gives false.
  const int ids[] = {2, 3, 4, 5, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 25, 26};
  return std::find(std::begin(ids), std::end(ids), productId) != std::end(ids);
}

wxCheckBox* NewOption(wxWindow* parent, const wxString& label) {
  // Escaping keeps an '&' in a product name visible instead of making it an accelerator.
  auto* box = new wxCheckBox(parent, wxID_ANY, wxControl::EscapeMnemonics(label));
  box->SetValue(true);
  return box;
}

}  // namespace

void siInstallationFinishedWizPage::CreateControls() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  const wxString displayName = program.GetProperty(ppDisplayName);
  const int border = wxSizerFlags::GetDefaultBorder();

  if (program.HasProgram()) {
    start_ = NewOption(this, wxString::Format(scTranslate("Start %s"), displayName));
    if (siFindReadmeFile().empty()) readme_ = NewOption(this, scTranslate("View 'Read me'"));
    if (program.HasHelp()) help_ = NewOption(this, scTranslate("View help"));
    // The website option exists only for distribution code 'M'.
    if (siGetDistributionCode() == 'M') website_ = NewOption(this, scTranslate("Visit Website"));
  }
  wxString text = wxString::Format(
      scTranslate("Setup has finished installing %s on your computer.\n\nChoose the options you "
                  "want below."),
      displayName);
  // Every option is created inside the HasProgram branch, so without a start option there are
  // none, and the text keeps only what comes before its first line break.
  if (!start_) text = text.BeforeFirst('\n');

  auto* box = new wxBoxSizer(wxVERTICAL);
  text_ = siCreateLongText(this, text, CharWidths(64));
  box->Add(text_, 0, wxALL | wxEXPAND, border);
  box->AddSpacer(4);
  // Options are stacked in a fixed order and absent ones are skipped.
  for (wxCheckBox* option : {start_, readme_, help_, website_}) {
    if (option) box->Add(option, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, border);
  }
  GetBoxSizer()->Add(box, 1, wxEXPAND);
}

bool siInstallationFinishedWizPage::ShouldHideReadme() const {
  const bool japanese = scLocaleCode(scCurrentLanguageIndex).StartsWith("ja");
  return (japanese && HasNoJapaneseReadme(siGetProductId())) || siFindReadmeFile().empty();
}

bool siInstallationFinishedWizPage::InstallationWasUndone() {
  return siGetInstallerProgram()->GetInstallationResult() == siInstallationResult::Undone;
}

void siInstallationFinishedWizPage::ShowFailure() {
  siSetLongText(text_, wxString::Format(scTranslate("Setup could not install %s on your computer."),
                                        siGetInstallerProgram()->GetProperty(ppDisplayName)));
  for (wxCheckBox* option : {start_, readme_, help_, website_}) {
    if (!option) continue;
    // Options are unticked as well as hidden.
    option->SetValue(false);
    option->Hide();
  }
  Layout();
}

void siInstallationFinishedWizPage::OnShow() {
  HideBackAndCancel();
  EnableButton(wxID_FORWARD, true);
  SetButtonLabel(wxID_FORWARD, "Finish");
  // Nothing stands that could be started, and nobody was asked about updates of it.
  if (InstallationWasUndone()) {
    ShowFailure();
    return;
  }
  if (readme_ && ShouldHideReadme()) {
    readme_->Hide();
    Layout();
  }
  scStampUpdateQuestion();
}

bool siInstallationFinishedWizPage::OnNextPressed() {
  if (InstallationWasUndone()) return true;
  InstallerProgramBase& program = *siGetInstallerProgram();
  if (start_ && start_->GetValue()) program.AddStep(new siRunProgramStep(siMainProgramPath()));
  if (help_ && help_->GetValue()) program.AddStep(new siRunProgramStep(program.GetHelpFile()));
  // The website opens immediately, before any queued step runs.
  if (website_ && website_->GetValue())
    scOpenInBrowser(scVisitAddress("installed", siGetProductId()));
  // A read-me hidden in OnShow is ignored even when it is still ticked.
  if (readme_ && readme_->IsShown() && readme_->GetValue()) {
    wxString readme = siFindReadmeFile();
    if (readme.empty())
      readme = wxFileName(program.GetInstallationFolder().GetPath(), "readme.txt").GetFullPath();
    if (wxFileName::FileExists(readme)) program.AddStep(new siRunProgramStep(readme));
  }
  wxLogNull quiet;  // a program that cannot be started shows nothing
  // Steps run in queue order: start, help, read-me. The first result other than srSucceeded stops
  // the remaining ones.
  while (program.ExecuteStep() == srSucceeded) {
  }
  return true;
}
