// The feedback page: offers the maker's feedback web page after an uninstallation.
#pragma once

#include <string>

#include "setup/wizard/wizpage.h"

class wxCheckBox;

class siUninstallFeedbackWizPage : public siWizPage {
 public:
  explicit siUninstallFeedbackWizPage(siPage& model) : siWizPage(model) {}

  void CreateControls() override;
  void OnShow() override;
  // Opens the feedback page when asked to; finishing is always allowed.
  bool OnNextPressed() override;

 private:
  wxCheckBox* visit_ = nullptr;
};

// The description of this system that the feedback page receives: user name and computer name
// (20 characters each), the Windows version tag and the display adapters (200 characters), one
// a line. Built once per process.
const std::string& siFeedbackMessage();

// The feedback page's address with the message encoded.
wxString siFeedbackPageAddress();
