/*
 * Each simple page model gets its window by handing itself to the registered wizard's factory;
 * with no wizard registered, each returns null.
 */
#include "setup/pages/simplepages.h"

#include "setup/pages/wizardrun.h"

// The page windows come from the registered wizard.
siWizPage* siWelcomePage::CreateWizPage() { return siCreateRegisteredWizPage(*this); }
siWizPage* siEulaPage::CreateWizPage() { return siCreateRegisteredWizPage(*this); }
siWizPage* siCopyProgressPage::CreateWizPage() { return siCreateRegisteredWizPage(*this); }
siWizPage* siInstallationFinishedPage::CreateWizPage() { return siCreateRegisteredWizPage(*this); }
siWizPage* siUninstallPage::CreateWizPage() { return siCreateRegisteredWizPage(*this); }
siWizPage* siUninstallFeedbackPage::CreateWizPage() { return siCreateRegisteredWizPage(*this); }
