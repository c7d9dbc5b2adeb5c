#include "setup/pages/simplepages.h"

// The page windows come with the wizard; until then every model answers without one.
siWizPage* siWelcomePage::CreateWizPage() { return nullptr; }
siWizPage* siEulaPage::CreateWizPage() { return nullptr; }
siWizPage* siCopyProgressPage::CreateWizPage() { return nullptr; }
siWizPage* siInstallationFinishedPage::CreateWizPage() { return nullptr; }
siWizPage* siUninstallPage::CreateWizPage() { return nullptr; }
siWizPage* siUninstallFeedbackPage::CreateWizPage() { return nullptr; }
