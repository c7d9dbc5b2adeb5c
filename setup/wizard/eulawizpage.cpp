/*
 * Shows the licence read-only and enables Next only while the acceptance box is ticked. The
 * licence is fetched from the program on the first show only, so later visits keep the text as it
 * was.
 */
#include "setup/wizard/eulawizpage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "setup/program/programbase.h"
#include "shared/lang/lang.h"

void siEulaWizPage::CreateControls() {
  text_ = new wxTextCtrl(this, wxID_ANY, licence_, wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH);
  text_->SetMinSize(wxSize(50, 50));
  accept_ = new wxCheckBox(this, wxID_ANY, scTranslate("I accept the agreement"));
  accept_->Bind(wxEVT_CHECKBOX, &siEulaWizPage::OnAcceptClicked, this);

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(text_, 1, wxEXPAND | wxBOTTOM, 5);
  box->Add(accept_, 0, wxEXPAND | wxTOP | wxBOTTOM, 4);
  GetBoxSizer()->Add(box, 1, wxEXPAND);
}

void siEulaWizPage::OnShow() {
  if (!loaded_) {
    if (InstallerProgramBase* program = siGetInstallerProgram()) licence_ = program->GetLicenceText();
    text_->ChangeValue(licence_);
    text_->SetInsertionPoint(0);
    text_->ShowPosition(0);
    // The text wraps to the page; its longest line must not widen the wizard.
    text_->CacheBestSize(text_->GetMinSize());
    loaded_ = true;
  }
  UpdateNext();
}

void siEulaWizPage::OnAcceptClicked(wxCommandEvent& event) {
  UpdateNext();
  // Skip lets any other handler of the checkbox event run as well.
  event.Skip();
}

void siEulaWizPage::UpdateNext() {
  const bool accepted = accept_->GetValue();
  EnableButton(wxID_FORWARD, accepted);
  // Making Next the default lets Enter advance once the licence is accepted.
  if (accepted) MakeNextDefault();
}
