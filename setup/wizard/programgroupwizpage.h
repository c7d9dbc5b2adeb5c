// The program group page: the Start-menu folder that receives the product's shortcuts.
#pragma once

#include <wx/arrstr.h>

#include "setup/wizard/wizpage.h"

class siProgramGroupPage;
class wxCheckBox;
class wxCommandEvent;
class wxListBox;
class wxTextCtrl;

class siProgramGroupWizPage : public siWizPage {
 public:
  explicit siProgramGroupWizPage(siProgramGroupPage& model);

  void CreateControls() override;
  bool OnNextPressed() override;

 private:
  void OnFolderSelected(wxCommandEvent& event);
  void OnNoGroupClicked(wxCommandEvent& event);
  void EnableGroupControls(bool enable);

  // Only a reference is kept, so the model must outlive the page.
  siProgramGroupPage& group_;
  // The user's Start-menu folder names, read in CreateControls and shown in the list.
  wxArrayString folders_;
  // These stay null until CreateControls creates them.
  wxTextCtrl* folderText_ = nullptr;
  wxListBox* folderList_ = nullptr;
  wxCheckBox* noGroup_ = nullptr;
};
