/*
 * Answers the application name from the toolkit's application object, or empty without one, and
 * the vendor and product names from the registered application facts.
 */
#include "shared/config/appidentity.h"

#include <wx/app.h>

#include "shared/products/appfacts.h"

wxString scAppName() {
  const wxAppConsole* app = wxAppConsole::GetInstance();
  return app ? app->GetAppName() : wxString();
}

wxString scAppVendorName() {
  return scGetAppFacts().GetVendorName();
}

wxString scAppProductName() {
  return scGetAppFacts().GetProductName();
}
