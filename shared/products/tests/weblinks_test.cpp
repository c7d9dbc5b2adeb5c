/*
 * Checks how the visit-service addresses are built. It covers the platform text for each operating
 * system family, the full visit address of the application's own product, which query parts are
 * left out when they do not apply, and the feedback address. AppFactsScope supplies the
 * application facts, and the tests change them in place. By the expectations, its defaults give
 * version 7.1.0, language en_US and distribution code 'M', which is printed as "vc=4d".
 */
#include <gtest/gtest.h>

#include <string>

#include "app_facts_scope.h"
#include "shared/products/catalogue.h"
#include "shared/products/weblinks.h"

namespace {

const wxString kBase(scVisitServiceBase);

// Mac and Unknown give the fixed "winXYZ0.0" whatever numbers are passed. Other is written as the
// 9X family, so (Other, 5, 1) gives "win9X5.1".
TEST(WebLinks, PlatformTextFollowsTheFamily) {
  struct Case {
    scOsFamily family;
    int major, minor;
    const char* text;
  };
  const Case cases[] = {
      {scOsFamily::WindowsNT, 6, 2, "winNT6.2"},   {scOsFamily::WindowsNT, 10, 0, "winNT10.0"},
      {scOsFamily::Windows9x, 4, 10, "win9X4.10"}, {scOsFamily::Other, 5, 1, "win9X5.1"},
      {scOsFamily::Mac, 10, 15, "winXYZ0.0"},      {scOsFamily::Unknown, 6, 1, "winXYZ0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(scPlatformTextFor(c.family, c.major, c.minor), c.text);
  // rfind with start position 0 only matches a prefix. This system always reads as the NT family,
  // because scPlatformText passes WindowsNT.
  EXPECT_EQ(scPlatformText().rfind("winNT", 0), 0u);
}

TEST(WebLinks, VisitAddressOfTheFinishedPage) {
  AppFactsScope app;
  EXPECT_EQ(scVisitAddress("installed", scCurrentProduct),
            kBase + "visit.php?page=installed&product=Ampliora_Zovadiz_7&platform=" +
                scPlatformText() + "&version=7.1.0&lang=en_US&vc=4d");
}

TEST(WebLinks, ProductQueryLeavesOutWhatDoesNotApply) {
  struct Case {
    const char* what;
    int id;
    const char* locale;
    unsigned char code;
    const char* expectedTail;  // after the platform
  };
  // Each case drops one part. 'B' is the default distribution code, so no vc is added. An empty
  // locale gives no lang. Id 13 is not the application's product, so it gets no version. 0xA5
  // prints as lowercase hex "a5", and 'M' (77, or 0x4d) prints as "4d".
  const Case cases[] = {
      {"own product", 12, "en_US", 'M', "&version=7.1.0&lang=en_US&vc=4d"},
      {"default code", 12, "en_US", 'B', "&version=7.1.0&lang=en_US"},
      {"no language", 12, "", 'M', "&version=7.1.0&vc=4d"},
      {"other product", 13, "zh_CN", 'M', "&lang=zh_CN&vc=4d"},
      {"high code", 12, "", 0xA5, "&version=7.1.0&vc=a5"},
  };
  AppFactsScope app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The facts persist across cases within one scope, so every case sets both the locale and the
    // code.
    app.facts.localeCode = c.locale;
    app.facts.distributionCode = c.code;
    const wxString head = "&product=" + scWebName(scFindCatalogueRow(c.id)) +
                             "&platform=" + scPlatformText();
    EXPECT_EQ(scProductQuery(c.id), head + c.expectedTail);
  }
}

TEST(WebLinks, ProductWithoutRowIsUnknownAndHasNoVersion) {
  AppFactsScope app;
  app.facts.distributionCode = 'B';
  app.facts.localeCode.clear();
  // Id 22 has no catalogue row, so the product name falls back to "Unknown".
  EXPECT_EQ(scProductQuery(22), "&product=Unknown&platform=" + scPlatformText());
  // Even an application without a product of its own gives no version for it.
  app.facts.productId = scNoProduct;
  // A missing row and scNoProduct may both fail to find a row, but the row >= 0 check keeps them
  // from matching.
  EXPECT_EQ(scProductQuery(22), "&product=Unknown&platform=" + scPlatformText());
}

TEST(WebLinks, FeedbackAddressUsesUnderscoresForSpaces) {
  // The name and version are joined with a blank, and then every blank becomes "_", so "7.1 beta"
  // ends as "_7.1_beta". MsgID is appended unchanged.
  EXPECT_EQ(scFeedbackAddress("Ampliora Zovadiz 7", "7.1", "Ab9-"),
            kBase + "visit.php?feedback=Ampliora_Zovadiz_7_7.1&MsgID=Ab9-");
  EXPECT_EQ(scFeedbackAddress("Ampliora Zovadiz 7", "7.1 beta", "x"),
            kBase + "visit.php?feedback=Ampliora_Zovadiz_7_7.1_beta&MsgID=x");
}

}  // namespace
