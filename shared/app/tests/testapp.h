// A console application object with the setup program's identity, for tests of the maker's
// library that ask the application for its names and product.
#pragma once

#include <wx/app.h>

#include "shared/products/appfacts.h"

namespace qm::testing {

class TestApp : public wxAppConsole {
 public:
  explicit TestApp(int productId = 12) {
    SetVendorName("Quillmark");
    SetAppName("Ampliora Zovadiz 7");
    facts.productId = productId;
    facts.version = "7.1.0";
    scSetAppFacts(&facts);
    wxAppConsole::SetInstance(this);
  }
  ~TestApp() override {
    scSetAppFacts(nullptr);
    wxAppConsole::SetInstance(nullptr);
  }

  // What the catalogue and the store learn about the application; tests may change it.
  scAppFactsRecord facts;
};

}  // namespace qm::testing
