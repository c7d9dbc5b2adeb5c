// The welcome page: greeting, advice and the choice of the interface language.
#pragma once

#include <vector>

#include "setup/wizard/wizpage.h"

class wxChoice;
class wxCommandEvent;

class siWelcomeWizPage : public siWizPage {
 public:
  explicit siWelcomeWizPage(siPage& model);

  void CreateControls() override;
  void OnShow() override;

 private:
  void OnLanguageChosen(wxCommandEvent& event);

  wxChoice* languageChoice_ = nullptr;
  std::vector<int> languageIndices_;  // the language index of each choice entry
};
