/*
 * Builds the program group page: an intro text, a field for the Start-menu folder, a list of the
 * user's existing Start-menu folders, and a check box that turns the group off. Choosing a list
 * entry fills the field with that folder plus the product's display name, and ticking the check
 * box disables the field and the list. OnNextPressed validates the field only when a group is
 * wanted, then stores the choice and the field text.
 */
#include "setup/wizard/programgroupwizpage.h"

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "setup/pages/programgroup.h"
#include "setup/program/programbase.h"
#include "setup/wizard/startmenufolders.h"
#include "setup/wizard/textfit.h"
#include "shared/lang/lang.h"

siProgramGroupWizPage::siProgramGroupWizPage(siProgramGroupPage& model)
    : siWizPage(model), group_(model) {}

void siProgramGroupWizPage::CreateControls() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  const int border = wxSizerFlags::GetDefaultBorder();

  wxStaticText* intro = siCreateLongText(
      this,
      scTranslate("Setup will add program icons to the Program Folder listed below. You may type "
                  "a new folder name, or select one from the existing Folder list. Click Next to "
                  "continue."),
      CharWidths(64));
  auto* folderLabel = new wxStaticText(this, wxID_ANY, scTranslate("Program Folder:"));
  folderText_ = new wxTextCtrl(this, wxID_ANY, program.GetProperty(ppProgramGroup));
  folders_ = siCollectUserStartMenuFolders();
  auto* listLabel = new wxStaticText(this, wxID_ANY, scTranslate("Existing Folders:"));
  folderList_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxLB_SINGLE);
  noGroup_ = new wxCheckBox(this, wxID_ANY, scTranslate("Don't create program group"));
  noGroup_->SetValue(!group_.GetCreateProgramGroup());
  // This runs only after both the field and the list exist; their enabled state mirrors the model,
  // like the check box just set.
  EnableGroupControls(group_.GetCreateProgramGroup());

  folderList_->Bind(wxEVT_LISTBOX, &siProgramGroupWizPage::OnFolderSelected, this);
  noGroup_->Bind(wxEVT_CHECKBOX, &siProgramGroupWizPage::OnNoGroupClicked, this);

  auto* box = new wxBoxSizer(wxVERTICAL);
  for (wxWindow* control : std::initializer_list<wxWindow*>{intro, folderLabel, folderText_, listLabel})
    box->Add(control, 0, wxEXPAND | wxALL, border);
  box->Add(folderList_, 1, wxEXPAND | wxALL, border);
  box->Add(noGroup_);
  GetBoxSizer()->Add(box, 1, wxEXPAND);

  // The list is filled after layout, and its minimum size keeps the current width while halving
  // the height: a 200x120 list gets a 200x60 minimum.
  folderList_->Clear();
  folderList_->Set(folders_);
  const wxSize size = folderList_->GetSize();
  folderList_->SetMinSize(wxSize(size.GetWidth(), size.GetHeight() / 2));
}

void siProgramGroupWizPage::EnableGroupControls(bool enable) {
  folderText_->Enable(enable);
  folderList_->Enable(enable);
}

void siProgramGroupWizPage::OnFolderSelected(wxCommandEvent& event) {
  const int selected = folderList_->GetSelection();
  if (selected != wxNOT_FOUND) {
    // For the entry "Accessories" and display name "Ampliora", the field becomes
    // "Accessories\Ampliora", joined with a backslash.
    folderText_->SetValue(folderList_->GetString(selected) + "\\" +
                          siGetInstallerProgram()->GetProperty(ppDisplayName));
  }
  event.Skip();
}

void siProgramGroupWizPage::OnNoGroupClicked(wxCommandEvent& event) {
  EnableGroupControls(!noGroup_->GetValue());
  event.Skip();
}

bool siProgramGroupWizPage::OnNextPressed() {
  const bool create = !noGroup_->GetValue();
  // The problem text is computed even when no group is wanted, but it stops the page only when one
  // is.
  if (const wxString problem = siProgramGroupProblem(folderText_->GetValue());
      create && !problem.empty()) {
    wxLogError("%s", problem);
    wxLog::FlushActive();
    return false;
  }
  group_.SetCreateProgramGroup(create);
  // The field's text is stored even when no group is created.
  siGetInstallerProgram()->SetProperty(ppProgramGroup, folderText_->GetValue());
  return true;
}
