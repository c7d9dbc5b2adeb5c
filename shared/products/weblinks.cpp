/*
 * Builds the visit-service addresses from the application facts and the product catalogue.
 * scProductQuery always starts with the product's web name and the platform text. It then adds the
 * version only for the application's own product, the language when one is set, and the
 * distribution code when it differs from the default. scVisitAddress puts the base address and
 * page name in front of that query. scFeedbackAddress builds a separate address from a display
 * name and version. No part of either address is escaped.
 */
#include "shared/products/weblinks.h"

#include "plat/sysinfo.h"
#include "shared/products/appfacts.h"
#include "shared/products/catalogue.h"

wxString scWebName(int row) {
  // A row that is not found (negative) or lies past the end gives "Unknown" rather than reading
  // the catalogue.
  if (row < 0 || row >= scCatalogueRowCount()) return "Unknown";
  wxString name = scCatalogueRowName(row);
  name.Replace(" ", "_");
  return name;
}

wxString scPlatformTextFor(scOsFamily family, int major, int minor) {
  // Each family other than NT, Mac and Unknown, including Other, is written as "9X".
  if (family == scOsFamily::Unknown || family == scOsFamily::Mac) return "winXYZ0.0";
  const char* kind = family == scOsFamily::WindowsNT ? "NT" : "9X";
  return "win" + wxString::Format("%s%d.%d", kind, major, minor);
}

wxString scPlatformText() {
  // There is no Windows version here: the system counts as the NT family with the kernel's
  // version numbers ("winNT6.1" on a 6.1 kernel), the closest facts the service can sort by.
  const plat::OsFacts facts = plat::GetOsFacts();
  return scPlatformTextFor(scOsFamily::WindowsNT, facts.major, facts.minor);
}

wxString scProductQuery(int id) {
  const scAppFacts& app = scGetAppFacts();
  const int row = scFindCatalogueRow(scResolveProductId(id));
  wxString query = wxString::Format("&product=%s&platform=%s", scWebName(row), scPlatformText());

  // Only the application's own product has a version we know.
  if (row >= 0 && row == scFindCatalogueRow(app.GetProductId())) {
    const wxString version = app.GetVersion();
    if (!version.empty()) query += wxString::Format("&version=%s", version);
  }
  const wxString locale = app.GetLocaleCode();
  if (!locale.empty()) query += wxString::Format("&lang=%s", locale);
  const char code = app.GetDistributionCode();
  // The char goes through unsigned char before widening, so 0xA5 prints as "a5" rather than as a
  // sign-extended value. 'M' prints as "4d".
  if (code != scDefaultDistributionCode)
    query += wxString::Format("&vc=%x", static_cast<unsigned>(static_cast<unsigned char>(code)));
  return query;
}

wxString scVisitAddress(const char* pageName, int id) {
  return wxString(scVisitServiceBase) + wxString::Format("visit.php?page=%s", pageName) +
         scProductQuery(id);
}

wxString scFeedbackAddress(const wxString& productName, const wxString& displayVersion,
                           const wxString& encodedMessage) {
  // Joining with a blank before Replace means the separator also becomes "_": "Ampliora Zovadiz 7"
  // plus "7.1" gives "Ampliora_Zovadiz_7_7.1".
  wxString product = productName + " " + displayVersion;
  product.Replace(" ", "_");
  return wxString(scVisitServiceBase) + "visit.php?feedback=" + product + "&MsgID=" + encodedMessage;
}
