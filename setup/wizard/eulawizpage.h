// The licence page: the licence text and its acceptance.
#pragma once

#include <wx/string.h>

#include "setup/wizard/wizpage.h"

class wxCheckBox;
class wxCommandEvent;
class wxTextCtrl;

class siEulaWizPage : public siWizPage {
 public:
  explicit siEulaWizPage(siPage& model) : siWizPage(model) {}

  void CreateControls() override;
  void OnShow() override;

 private:
  void OnAcceptClicked(wxCommandEvent& event);
  // Next is enabled, and the default button, exactly while the licence is accepted.
  void UpdateNext();

  wxString licence_;
  bool loaded_ = false;
  wxTextCtrl* text_ = nullptr;
  wxCheckBox* accept_ = nullptr;
};
