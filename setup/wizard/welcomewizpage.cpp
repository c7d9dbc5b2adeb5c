/*
 * Builds the wizard's first page: a bold heading and a body text that speak of installing or
 * updating, and a choice of the offered languages. Picking a language applies and saves it, sets
 * the wizard-rebuild flag and ends the wizard's modal run. The constructor of the next welcome
 * page clears that flag again.
 */
#include "setup/wizard/welcomewizpage.h"

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "setup/program/programbase.h"
#include "setup/program/runmode.h"
#include "setup/wizard/appquery.h"
#include "setup/wizard/textfit.h"
#include "setup/wizard/wizard.h"
#include "shared/config/config.h"
#include "shared/lang/lang.h"

namespace {

// Every operation other than rmInstall counts as an update for the texts.
bool IsUpdate() { return siGetEngineOperation() != rmInstall; }

wxString FullName(const InstallerProgramBase& program) {
  return program.GetProperty(ppVendorName) + " " + program.GetProperty(ppDisplayName);
}

wxString BodyText(const InstallerProgramBase& program) {
  wxString body =
      IsUpdate()
          ? wxString::Format(scTranslate("This program will update the %s installation to version %s."),
                             FullName(program), program.GetDisplayVersion())
          : wxString::Format(scTranslate("This program will install %s on your computer."),
                             FullName(program));
  body += "\n\n";
  body += scTranslate(
      "It is strongly recommended that you exit all programs before installing this application.");
  body += "\n\n";
  body += scTranslate(
      "Click Cancel to quit Setup and then close any programs you have running. Click Next to "
      "continue with the Setup program.");
  return body;
}

// Whether the toolkit's locale database knows the code, so that it can be preselected.
bool ToolkitKnows(const wxString& code) { return wxLocale::FindLanguageInfo(code) != nullptr; }

}  // namespace

siWelcomeWizPage::siWelcomeWizPage(siPage& model) : siWizPage(model) {
  // A new welcome page belongs to a new build: the language change that asked for it is done.
  siSetWizardRebuild(false);
}

void siWelcomeWizPage::CreateControls() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  const int width = CharWidths(64);

  const wxString headingFormat = IsUpdate() ? scTranslate("Welcome to the %s Update Program")
                                            : scTranslate("Welcome to the %s Setup Program");
  auto* heading = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxSize(width, -1), wxST_NO_AUTORESIZE);
  wxFont font = GetFont();
  // Three points larger than the page font.
  font.SetPointSize(font.GetPointSize() + 3);
  font.MakeBold();
  heading->SetFont(font);
  // Set before the text, since siSetLongText wraps at the minimum width when one is set.
  heading->SetMinSize(wxSize(width, -1));
  siSetLongText(heading, wxString::Format(headingFormat, FullName(program)));

  wxStaticText* body = siCreateLongText(this, BodyText(program), width);

  auto* label = new wxStaticText(this, wxID_ANY, scTranslate("Select your preferred language:"));
  languageChoice_ = new wxChoice(this, wxID_ANY);
  const wxString current = scLocaleCode(scCurrentLanguageIndex).Lower();
  // Stays at the first entry when the current language is not offered or the toolkit's locale
  // database does not know its code.
  int selected = 0;
  for (int index : scOfferedLanguages()) {
    const wxString code = scLocaleCode(index);
    // Codes are compared case-insensitively. languageIndices_ gets one entry per item appended to
    // the choice, so a choice position maps straight to a language index.
    if (code.Lower() == current && ToolkitKnows(code)) selected = int(languageIndices_.size());
    languageChoice_->Append(scLanguageName(index));
    languageIndices_.push_back(index);
  }
  // With no offered language, nothing is selected.
  if (!languageIndices_.empty()) languageChoice_->SetSelection(selected);
  languageChoice_->Bind(wxEVT_CHOICE, &siWelcomeWizPage::OnLanguageChosen, this);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, wxSizerFlags::GetDefaultBorder());
  row->Add(languageChoice_, 0, wxALIGN_CENTER_VERTICAL);

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(heading, 0, wxEXPAND | wxBOTTOM, 6);
  box->Add(body, 1);
  box->Add(row);
  GetBoxSizer()->Add(box, 1, wxEXPAND);
}

void siWelcomeWizPage::OnShow() { EnableButton(wxID_FORWARD, true); }

void siWelcomeWizPage::OnLanguageChosen(wxCommandEvent& event) {
  const int entry = event.GetSelection();
  // Ignores positions outside the list, such as wxNOT_FOUND (-1).
  if (entry < 0 || entry >= int(languageIndices_.size())) return;
  const int index = scApplyLanguageCode(scLocaleCode(languageIndices_[entry]));
  // The setting is saved from the index that scApplyLanguageCode returns, for all users or for the
  // current user as the installation is.
  scSetLanguageSetting(scLocaleCode(index), siIsInstalledForAllUsers());
  // Set before the modal run ends; the constructor of the next build's welcome page clears it.
  siSetWizardRebuild(true);
  // The run builds the wizard again in the new language once this one has closed.
  if (siWizard* wizard = GetSiWizard()) wizard->EndModal(wxID_CANCEL);
}
