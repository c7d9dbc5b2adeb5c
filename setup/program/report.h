// Translation and error reports of the engine's units.
#pragma once

#include <wx/string.h>

#include "shared/lang/lang.h"

// Logs `message` as an error (or warning) carrying the source unit ("program\stepdatafilecopy")
// and the function ("siDataFileCopyStep::OnInstall"); nothing happens while errors are not
// accepted (logging switched off).
void siReportError(const char* unit, const char* function, const wxString& message);
void siReportWarning(const char* unit, const char* function, const wxString& message);
