// The finished page: starting the product, its help and read-me, and the product's web page.
// After an installation that was undone it says so and offers nothing.
#pragma once

#include "setup/wizard/wizpage.h"

class wxCheckBox;
class wxStaticText;

class siInstallationFinishedWizPage : public siWizPage {
 public:
  explicit siInstallationFinishedWizPage(siPage& model) : siWizPage(model) {}

  void CreateControls() override;
  void OnShow() override;
  // Carries out the ticked options; finishing is always allowed.
  bool OnNextPressed() override;

 private:
  bool ShouldHideReadme() const;
  static bool InstallationWasUndone();
  // Says that nothing was installed and takes every option away.
  void ShowFailure();

  wxStaticText* text_ = nullptr;
  wxCheckBox* start_ = nullptr;
  wxCheckBox* readme_ = nullptr;
  wxCheckBox* help_ = nullptr;
  wxCheckBox* website_ = nullptr;
};
