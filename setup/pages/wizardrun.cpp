/*
 * Keeps one registered pair of wizard functions in a file-level variable. Until registration, page
 * creation yields null and running yields false.
 */
#include "setup/pages/wizardrun.h"

namespace {
siWizardWindows registered;
}  // namespace

void siRegisterWizardWindows(const siWizardWindows& windows) { registered = windows; }

siWizPage* siCreateRegisteredWizPage(siPage& model) {
  return registered.createPage ? registered.createPage(model) : nullptr;
}

bool siRunWizard(const siPageList& pages) { return registered.run && registered.run(pages); }
