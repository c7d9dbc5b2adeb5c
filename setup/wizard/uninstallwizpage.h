// The uninstall page: removes the installation as soon as it is shown.
#pragma once

#include "setup/wizard/wizpage.h"

class wxGauge;
class wxStaticText;

class siUninstallWizPage : public siWizPage {
 public:
  explicit siUninstallWizPage(siPage& model) : siWizPage(model) {}

  void CreateControls() override;
  // Starts the uninstallation by pressing Next on the user's behalf.
  void OnShow() override;
  // Uninstalls the first time; leaving forwards is always allowed.
  bool OnNextPressed() override;

 private:
  void RunUninstallation();

  wxStaticText* caption_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxGauge* gauge_ = nullptr;
  bool done_ = false;
  bool running_ = false;
};
