#include "setup/pages/wizardrun.h"

// The wizard window is not part of this build yet.
bool siRunWizard(const siPageList&) { return false; }
