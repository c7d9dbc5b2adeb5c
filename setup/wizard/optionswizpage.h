// The options page: installation folder, install scope and desktop icon.
#pragma once

#include <initializer_list>

#include <wx/string.h>

#include "setup/wizard/wizpage.h"

class siOptionsPage;
class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;
class wxTextEntry;
class wxWindow;

class siOptionsWizPage : public siWizPage {
 public:
  explicit siOptionsWizPage(siOptionsPage& model);

  void CreateControls() override;
  void OnShow() override;
  bool OnNextPressed() override;

 private:
  void OnBrowse(wxCommandEvent& event);
  void OnDesktopIconClicked(wxCommandEvent& event);
  void CreateFolderField();
  wxString FolderText() const;
  void SetFolderText(const wxString& text);
  // Logs the error texts and shows them together.
  void ShowErrors(std::initializer_list<wxString> errors);

  siOptionsPage& options_;
  wxWindow* folderWindow_ = nullptr;  // a combo box, or a text field when the folder is fixed
  wxTextEntry* folderField_ = nullptr;
  wxButton* browse_ = nullptr;
  wxRadioBox* scope_ = nullptr;
  wxCheckBox* desktopIcon_ = nullptr;
  wxStaticText* nameLabel_ = nullptr;
  wxTextCtrl* iconName_ = nullptr;
};
