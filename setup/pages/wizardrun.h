// Running the wizard over the page models of an installation run.
#pragma once

#include "setup/pages/page.h"

// Shows the wizard from the first model's page, again after every change of language, until it
// closes. False when this build has no wizard window to show.
bool siRunWizard(const siPageList& pages);
