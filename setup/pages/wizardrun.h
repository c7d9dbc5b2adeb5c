// Running the wizard over the page models of an installation run.
#pragma once

#include "setup/pages/page.h"

// The wizard's windows come from their own library, which the program registers at start; the
// models create their page windows and the run shows the wizard through it.
struct siWizardWindows {
  // The page window for a model (created later, when the wizard attaches it).
  siWizPage* (*createPage)(siPage& model) = nullptr;
  // Shows the wizard over the models until it closes for good.
  bool (*run)(const siPageList& pages) = nullptr;
};
void siRegisterWizardWindows(const siWizardWindows& windows);

// The registered page window for `model`; null when no wizard is registered.
siWizPage* siCreateRegisteredWizPage(siPage& model);

// Shows the wizard from the first model's page, again after every change of language, until it
// closes. False when this build has no wizard window to show.
bool siRunWizard(const siPageList& pages);
