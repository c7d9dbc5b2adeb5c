/*
 * Passes engine messages to wxWidgets logging at error or warning level, tagged with the unit as
 * the source file and with the function name, and with no line number.
 */
#include "setup/program/report.h"

#include <wx/log.h>

namespace {
void Report(wxLogLevel level, const char* unit, const char* function, const wxString& message) {
  if (!wxLog::IsLevelEnabled(level, wxLOG_COMPONENT)) return;
  // The message goes in as an argument to "%s", so percent signs inside it are not read as format
  // codes.
  wxLogger(level, unit, 0, function, wxLOG_COMPONENT).Log("%s", message);
}
}  // namespace

void siReportError(const char* unit, const char* function, const wxString& message) {
  Report(wxLOG_Error, unit, function, message);
}

void siReportWarning(const char* unit, const char* function, const wxString& message) {
  Report(wxLOG_Warning, unit, function, message);
}
