// Page models: the logic of each wizard page, alive for the whole run. The installation run
// builds the list for its mode; silent runs call Init and Apply of every model and show no
// window, wizard runs attach a page window to each model.
#pragma once

#include <memory>
#include <vector>

#include <wx/string.h>

#include "setup/program/runmode.h"

class siWizPage;
class siWizard;

// What each model reports as its type.
enum siPageType {
  ptWelcome = 0,
  ptEula = 1,
  ptOptions = 2,
  ptProgramGroup = 3,
  ptCopyProgress = 4,
  ptInstallationFinished = 5,
  ptUninstall = 6,
  ptUninstallFeedback = 7,
};

class siPage {
 public:
  siPage() = default;
  siPage(const siPage&) = delete;
  siPage& operator=(const siPage&) = delete;
  virtual ~siPage();

  // Takes defaults and command-line values.
  virtual void Init() {}
  // Turns the page's choices into installer settings and steps.
  virtual void Apply() {}
  // Why the page's choices cannot be applied, in the user's words; empty when they can. A
  // silent run ends on it before anything is installed.
  virtual wxString GetProblem() const { return wxString(); }
  // The page's window for a wizard; null where this build has none.
  virtual siWizPage* CreateWizPage() = 0;
  virtual int GetType() const = 0;

  // The window created last and the wizard it belongs to (not owned: the wizard destroys its
  // pages).
  siWizPage* GetWizPage() const { return wizPage_; }
  siWizard* GetWizard() const { return wizard_; }
  void SetWizPage(siWizPage* page, siWizard* wizard) {
    wizPage_ = page;
    wizard_ = wizard;
  }

 private:
  siWizPage* wizPage_ = nullptr;
  siWizard* wizard_ = nullptr;
};

using siPageList = std::vector<std::unique_ptr<siPage>>;

// The models of a run mode in wizard order: six for installing and updating, two for
// uninstalling, none otherwise.
siPageList siCreatePageModels(siRunMode mode);
