// Registers the setup program's application facts for one test and removes them again.
#pragma once

#include "shared/products/appfacts.h"

class AppFactsScope {
 public:
  AppFactsScope() {
    facts.productId = 12;
    facts.version = "7.1.0";
    facts.localeCode = "en_US";
    facts.distributionCode = 'M';
    scSetAppFacts(&facts);
  }
  ~AppFactsScope() { scSetAppFacts(nullptr); }
  AppFactsScope(const AppFactsScope&) = delete;
  AppFactsScope& operator=(const AppFactsScope&) = delete;

  scAppFactsRecord facts;
};
