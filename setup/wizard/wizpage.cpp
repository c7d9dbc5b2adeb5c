/*
 * Base of every wizard page window. Attach turns the model-bound object into a child window of the
 * wizard with a vertical sizer, then lets the subclass build its controls. When the page becomes
 * current, it relabels Back, Next and Cancel through the translator, runs OnShow, makes Next the
 * default button, assigns mnemonics and lays the wizard out again. When the user leaves the page,
 * it asks OnNextPressed or OnBackPressed and vetoes on false. The button helpers do nothing when a
 * button is missing.
 */
#include "setup/wizard/wizpage.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "setup/pages/page.h"
#include "setup/wizard/mnemonics.h"
#include "setup/wizard/wizard.h"
#include "shared/lang/lang.h"

wxBEGIN_EVENT_TABLE(siWizPage, wxWizardPageSimple)
  EVT_WIZARD_PAGE_CHANGED(wxID_ANY, siWizPage::OnPageChanged)
  EVT_WIZARD_PAGE_CHANGING(wxID_ANY, siWizPage::OnPageChanging)
wxEND_EVENT_TABLE()

siWizPage::siWizPage(siPage& model) : model_(model) {}

void siWizPage::Attach(siWizard* wizard) {
  // Create comes first because the colour, the sizer and the controls all need the window to
  // exist.
  Create(wizard);
  // Painted with a background of its own, so that no earlier page shows through.
  SetBackgroundColour(wizard->GetBackgroundColour());
  // The sizer is set before CreateControls, which fills it through GetBoxSizer.
  SetSizer(new wxBoxSizer(wxVERTICAL));
  CreateControls();
}

siWizard* siWizPage::GetSiWizard() const { return dynamic_cast<siWizard*>(GetParent()); }

// The static cast relies on Attach having set a wxBoxSizer; before Attach the page has no sizer.
wxBoxSizer* siWizPage::GetBoxSizer() const { return static_cast<wxBoxSizer*>(GetSizer()); }

wxButton* siWizPage::WizardButton(wxWindowID id) const {
  siWizard* wizard = GetSiWizard();
  return wizard ? wizard->FindButton(id) : nullptr;
}

void siWizPage::SetButtonLabel(wxWindowID id, const wxString& english) {
  if (wxButton* button = WizardButton(id)) button->SetLabel(scTranslate(english));
}

void siWizPage::EnableButton(wxWindowID id, bool enable) {
  if (wxButton* button = WizardButton(id)) button->Enable(enable);
}

void siWizPage::HideBackAndCancel() {
  for (wxWindowID id : {wxID_BACKWARD, wxID_CANCEL}) {
    if (wxButton* button = WizardButton(id)) {
      button->Disable();
      button->Hide();
    }
  }
}

void siWizPage::MakeNextDefault() {
  wxButton* next = WizardButton(wxID_FORWARD);
  if (next && next->IsEnabled()) next->SetDefault();
}

int siWizPage::CharWidths(int count) const { return count * GetCharWidth(); }

void siWizPage::SetBackLabel() { SetButtonLabel(wxID_BACKWARD, "< Back"); }
void siWizPage::SetNextLabel() { SetButtonLabel(wxID_FORWARD, "Next >"); }
void siWizPage::SetCancelLabel() { SetButtonLabel(wxID_CANCEL, "Cancel"); }

void siWizPage::OnPageChanged(wxWizardEvent& event) {
  // Only the page that the event names acts.
  if (event.GetPage() == this) {
    SetBackLabel();
    SetNextLabel();
    SetCancelLabel();
    // OnShow runs after the default labels, so a page may override them. It also runs before
    // MakeNextDefault, so a Next button that OnShow disabled is not made the default.
    OnShow();
    MakeNextDefault();
    AssignPageMnemonics();
    // Labels may have grown; the buttons row follows them.
    if (siWizard* wizard = GetSiWizard()) wizard->Layout();
  }
  event.Skip();  // the wizard sets its title
}

void siWizPage::AssignPageMnemonics() {
  siWizard* wizard = GetSiWizard();
  if (!wizard) return;
  // The letters taken among the wizard's controls are returned and passed on, so the page's own
  // controls get other letters.
  const wxString taken =
      AssignMnemonics(wizard, {WizardButton(wxID_CANCEL), this}, false, wxEmptyString);
  AssignMnemonics(this, {}, true, taken);
}

void siWizPage::OnPageChanging(wxWizardEvent& event) {
  // Events for other pages pass on untouched.
  if (event.GetPage() != this) {
    event.Skip();
    return;
  }
  // A true direction means forward, so Next asks OnNextPressed; a false answer vetoes the change
  // and the page stays current.
  const bool allowed = event.GetDirection() ? OnNextPressed() : OnBackPressed();
  if (!allowed) event.Veto();
}
