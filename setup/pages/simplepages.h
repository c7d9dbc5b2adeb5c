// The page models whose work is all in their windows: they take no command-line values and add
// no steps.
#pragma once

#include "setup/pages/page.h"

class siWelcomePage : public siPage {
 public:
  siWizPage* CreateWizPage() override;
  int GetType() const override { return ptWelcome; }
};

class siEulaPage : public siPage {
 public:
  siWizPage* CreateWizPage() override;
  int GetType() const override { return ptEula; }
};

class siCopyProgressPage : public siPage {
 public:
  siWizPage* CreateWizPage() override;
  int GetType() const override { return ptCopyProgress; }
};

class siInstallationFinishedPage : public siPage {
 public:
  siWizPage* CreateWizPage() override;
  int GetType() const override { return ptInstallationFinished; }
};

class siUninstallPage : public siPage {
 public:
  siWizPage* CreateWizPage() override;
  int GetType() const override { return ptUninstall; }
};

class siUninstallFeedbackPage : public siPage {
 public:
  siWizPage* CreateWizPage() override;
  int GetType() const override { return ptUninstallFeedback; }
};
