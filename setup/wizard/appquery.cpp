/*
 * Answers the wizard's questions about the running application. Each query asks the qmApp object
 * when wxTheApp is one, and otherwise falls back to the configuration or to the compiled-in app
 * facts.
 */
#include "setup/wizard/appquery.h"

#include <wx/app.h>

#include "shared/app/qmapp.h"
#include "shared/config/config.h"
#include "shared/products/appfacts.h"

// dynamic_cast gives null both when there is no application object and when it is some other wxApp
// subclass.
qmApp* siGetQmApp() { return dynamic_cast<qmApp*>(wxTheApp); }

bool siIsInstalledForAllUsers() {
  if (qmApp* app = siGetQmApp()) return app->IsInstalledForAllUsers();
  // Without any application object there is no vendor or application name to look up, so no
  // all-users installation is reported.
  if (!wxTheApp) return false;
  return scIsInstalledForAllUsers(wxTheApp->GetVendorName(), wxTheApp->GetAppName(),
                                  wxEmptyString);
}

int siGetProductId() {
  if (qmApp* app = siGetQmApp()) return app->GetProductId();
  return scGetAppFacts().GetProductId();
}

char siGetDistributionCode() {
  if (qmApp* app = siGetQmApp()) return app->GetDistributionCode();
  return scGetAppFacts().GetDistributionCode();
}

wxString siGetAppDisplayName() { return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(); }
