// The progress page: runs the installation and shows how far it has come.
#pragma once

#include <memory>

#include "setup/wizard/wizpage.h"

class siStatusLabel;
class wxGauge;
class wxStaticText;

class siCopyProgressWizPage : public siWizPage {
 public:
  explicit siCopyProgressWizPage(siPage& model);
  ~siCopyProgressWizPage() override;

  void CreateControls() override;
  void OnShow() override;
  // Installs the first time; leaving forwards is always allowed.
  bool OnNextPressed() override;

 private:
  void RunInstallation();
  void RunSteps();
  void ApplyPageModels();

  wxStaticText* intro_ = nullptr;
  wxStaticText* status_ = nullptr;
  std::unique_ptr<siStatusLabel> statusLabel_;
  wxGauge* gauge_ = nullptr;
  bool done_ = false;
  bool running_ = false;
};
