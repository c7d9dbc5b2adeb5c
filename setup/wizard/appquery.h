// What the pages ask of the running application object.
#pragma once

#include <wx/string.h>

class qmApp;

// The maker's application object, or null when another one runs (tests).
qmApp* siGetQmApp();

// Whether an installation for all users is recorded for this application.
bool siIsInstalledForAllUsers();
// The product's catalogue identifier.
int siGetProductId();
// The distribution code stamped into the program ('B' when none).
char siGetDistributionCode();
// The application's display name, the caption of the wizard's questions.
wxString siGetAppDisplayName();
