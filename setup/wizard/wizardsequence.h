// The wizard sequence of an installation run: the wizard is built over the page models, shown,
// and built again after every change of language.
#pragma once

#include "setup/pages/page.h"

// The page window that shows `model`, by the model's type; null for an unknown type. The
// window is created later, when the wizard attaches it.
siWizPage* siCreateWizPage(siPage& model);

// Shows the wizard from the first model's page until it closes without a language change.
// Returns true: this build has a wizard.
bool siShowWizard(const siPageList& pages);

// Registers the wizard's windows with the page models and the installation run, gives the
// wizard the product's side picture and shows the program's questions as dialogs when it runs
// with the GUI toolkit. Called once by the program at start.
void siInstallSetupWizard();
