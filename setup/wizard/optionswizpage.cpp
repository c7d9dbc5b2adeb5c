/*
 * Builds and drives the options page: a folder field with a browse button, an optional
 * install-scope radio box, and, when there is a program, a desktop-icon check box with a name
 * field. CreateControls must run first, since the other methods use the controls it creates.
 * OnShow refills the fields from the installer program and the page model. OnNextPressed
 * normalises the folder, checks that it can be written and that an all-users install may write the
 * machine key. It then stores the folder, scope and icon choice, and keeps the page open when any
 * check fails.
 */
#include "setup/wizard/optionswizpage.h"

#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "setup/pages/options.h"
#include "setup/program/programbase.h"
#include "setup/wizard/foldercompleter.h"
#include "setup/wizard/folderchooser.h"
#include "setup/wizard/folders.h"
#include "shared/config/config.h"
#include "shared/lang/lang.h"

namespace {

int Border() { return wxSizerFlags::GetDefaultBorder(); }

// The entries of the "Install for" radio box, in this order.
constexpr int kCurrentUserEntry = 0;
constexpr int kAllUsersEntry = 1;

// Any entry other than kAllUsersEntry, wxNOT_FOUND included, maps to the current user.
siInstallScope ScopeOfEntry(int entry) {
  return entry == kAllUsersEntry ? siInstallScope::AllUsers : siInstallScope::CurrentUser;
}

// Appends each name as a subfolder of `base`: "C:\Apps" with {"Vendor", "Prog"} gives
// "C:\Apps\Vendor\Prog", since GetPath adds no trailing separator.
wxString Joined(const wxString& base, std::initializer_list<wxString> names) {
  wxFileName folder = wxFileName::DirName(base);
  for (const wxString& name : names) folder.AppendDir(name);
  return folder.GetPath();
}

}  // namespace

siOptionsWizPage::siOptionsWizPage(siOptionsPage& model) : siWizPage(model), options_(model) {}

void siOptionsWizPage::CreateFolderField() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  // Shown the way the page shows every folder, so that the list holds no near-duplicates.
  const wxString text = siNormaliseFolder(options_.GetFolderText());
  // Both branches set folderWindow_ for layout and folderField_ for reading and writing the text,
  // because wxTextCtrl and wxComboBox are each a window and a text entry.
  if (options_.IsFolderFixed()) {
    auto* field = new wxTextCtrl(this, wxID_ANY, text);
    folderWindow_ = field;
    folderField_ = field;
  } else {
    auto* combo = new wxComboBox(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0,
                                 nullptr, wxCB_DROPDOWN);
    // The current folder comes first; the two Program Files suggestions, without and with the
    // vendor name, are added only when they normalise to something different.
    combo->Append(text);
    const wxString base = program.GetProgramFilesFolder();
    const wxString displayName = program.GetProperty(ppDisplayName);
    for (const wxString& candidate :
         {Joined(base, {displayName}), Joined(base, {program.GetProperty(ppVendorName), displayName})}) {
      if (siNormaliseFolder(candidate) != text) combo->Append(siNormaliseFolder(candidate));
    }
    combo->SetValue(text);
    folderWindow_ = combo;
    folderField_ = combo;
  }
  siAddFolderCompletion(folderField_);
}

void siOptionsWizPage::CreateControls() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  CreateFolderField();
  browse_ = new wxButton(this, wxID_ANY, scTranslate("Browse..."));
  browse_->Bind(wxEVT_BUTTON, &siOptionsWizPage::OnBrowse, this);

  auto* destination =
      new wxStaticBoxSizer(wxHORIZONTAL, this, scTranslate("Destination folder"));
  // folderWindow_ is the window the sizer can hold in either branch, and it takes all spare width
  // through proportion 1.
  destination->Add(folderWindow_, 1, wxALL | wxALIGN_CENTER_VERTICAL, Border());
  destination->Add(browse_, 0, wxTOP | wxRIGHT | wxBOTTOM | wxALIGN_CENTER_VERTICAL, Border());

  if (siIsScopeChoiceOffered()) {
    const wxString scopes[] = {scTranslate("Current user"), scTranslate("All users")};
    scope_ = new wxRadioBox(this, wxID_ANY, scTranslate("Install for"), wxDefaultPosition,
                            wxDefaultSize, 2, scopes, 2, wxRA_SPECIFY_COLS);
    scope_->SetSelection(program.IsForAllUsers() ? kAllUsersEntry : kCurrentUserEntry);
  }

  wxStaticBoxSizer* icons = nullptr;
  if (program.HasProgram()) {
    icons = new wxStaticBoxSizer(wxVERTICAL, this, scTranslate("Create icons"));
    desktopIcon_ = new wxCheckBox(this, wxID_ANY, scTranslate("Create desktop icon"));
    desktopIcon_->SetValue(options_.GetCreateDesktopIcon());
    desktopIcon_->Bind(wxEVT_CHECKBOX, &siOptionsWizPage::OnDesktopIconClicked, this);
    nameLabel_ = new wxStaticText(this, wxID_ANY, scTranslate("Name:"));
    iconName_ = new wxTextCtrl(this, wxID_ANY, options_.GetDesktopIconName());
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(desktopIcon_, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 20);
    row->AddStretchSpacer();
    row->Add(nameLabel_, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 8);
    row->Add(iconName_, 2, wxALIGN_CENTER_VERTICAL);
    icons->Add(row, 0, wxLEFT | wxRIGHT | wxEXPAND, Border());
    icons->AddSpacer(8);
    // The name field starts enabled only when the box is ticked, and OnDesktopIconClicked keeps it
    // in step.
    iconName_->Enable(desktopIcon_->GetValue());
  }

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(destination, 0, wxEXPAND | wxALL, Border());
  if (scope_) box->Add(scope_, 0, wxEXPAND | wxALL, Border());
  if (icons) {
    box->AddSpacer(4);
    box->Add(icons, 0, wxEXPAND | wxALL, Border());
  }
  GetBoxSizer()->Add(box, 1, wxEXPAND);
}

wxString siOptionsWizPage::FolderText() const { return folderField_->GetValue(); }

void siOptionsWizPage::SetFolderText(const wxString& text) {
  folderField_->ChangeValue(text);
  folderField_->SetInsertionPointEnd();
}

void siOptionsWizPage::OnShow() {
  // The field is refilled from the program's folder each time the page is shown, replacing
  // anything typed before.
  const wxFileName& folder = siGetInstallerProgram()->GetInstallationFolder();
  SetFolderText(siNormaliseFolder(folder.GetFullPath()));
  if (iconName_) iconName_->ChangeValue(options_.GetDesktopIconName());
}

void siOptionsWizPage::OnBrowse(wxCommandEvent&) {
  wxString folder = siNormaliseFolder(FolderText());
  // An empty field starts the chooser at the default folder; an empty result, as from a cancelled
  // chooser, leaves the field unchanged.
  if (folder.empty()) folder = siNormaliseFolder(siDefaultInstallationFolder());
  const wxString chosen = siChooseFolder(this, scTranslate("Choose Folder"), folder);
  if (!chosen.empty()) SetFolderText(siNormaliseFolder(chosen));
  MakeNextDefault();
}

void siOptionsWizPage::OnDesktopIconClicked(wxCommandEvent& event) {
  if (iconName_) iconName_->Enable(desktopIcon_->GetValue());
  event.Skip();
}

void siOptionsWizPage::ShowErrors(std::initializer_list<wxString> errors) {
  for (const wxString& error : errors) wxLogError("%s", error);
  // Flushing the active log at once shows the queued texts together, for example in one message
  // box while a siWizardLogScope is alive.
  wxLog::FlushActive();
}

bool siOptionsWizPage::OnNextPressed() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  const wxString folder = siNormaliseFolder(FolderText());
  // Shown as it will be used, also when the page stays.
  SetFolderText(folder);
  const wxString rightsError =
      scTranslate("You don't have the required user rights, please contact your administrator.");

  if (folder.empty() || !siIsFolderWritable(folder)) {
    ShowErrors({wxString::Format(scTranslate("Can't write to folder '%s'"), folder), rightsError});
    return false;
  }
  // Without the choice, the installation is for all users.
  const siInstallScope scope =
      scope_ ? ScopeOfEntry(scope_->GetSelection()) : siInstallScope::AllUsers;
  // Only an all-users install needs scCanWriteMachineKey(false); a current-user install skips this
  // check.
  if (scope == siInstallScope::AllUsers && !scCanWriteMachineKey(false)) {
    ShowErrors({rightsError});
    return false;
  }

  program.SetInstallationFolder(folder);
  // The scope is stored only when the user was offered the choice.
  if (scope_) program.SetInstallScope(scope);
  // Without a program there is no check box, so the icon setting is stored as off.
  options_.SetCreateDesktopIcon(desktopIcon_ && desktopIcon_->GetValue());
  if (options_.GetCreateDesktopIcon()) {
    // A name that no file can carry is refused as typed rather than cut.
    const wxString typed = iconName_->GetValue().Strip(wxString::both);
    // A name made only of blanks skips the problem check and gets the product's name below.
    const wxString problem = typed.empty() ? wxString() : siDesktopIconNameProblem(typed);
    if (!problem.empty()) {
      ShowErrors({problem});
      return false;
    }
    // The untrimmed value is cleaned here; siCleanFileName drops outer blanks itself, so "
    // Ampliora: Zovadiz? 7 " becomes "Ampliora Zovadiz 7".
    wxString name = siCleanFileName(iconName_->GetValue());
    // A nameless icon would be a hidden file; it keeps the product's name instead.
    if (name.empty()) name = siCleanFileName(program.GetProperty(ppDisplayName));
    options_.SetDesktopIconName(name);
    iconName_->ChangeValue(name);
  }
  return true;
}
