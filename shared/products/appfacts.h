// What the product catalogue needs to know about the running application.
//
// The application object (shared/app) owns these facts and registers them here at start, so
// that the catalogue, which the application itself builds on, does not depend on it. Until
// something is registered the defaults below apply: no product, the maker's vendor name, and no
// version, product name, language or distribution code.
#pragma once

#include <wx/string.h>

#include "shared/products/catalogue.h"

// The maker's vendor key name below "Software".
inline constexpr const char* scMakerVendorName = "Quillmark";

// The distribution code of a program file that carries none.
inline constexpr char scDefaultDistributionCode = 'B';

class scAppFacts {
 public:
  scAppFacts() = default;
  scAppFacts(const scAppFacts&) = delete;
  scAppFacts& operator=(const scAppFacts&) = delete;
  virtual ~scAppFacts() = default;

  virtual int GetProductId() const = 0;            // catalogue identifier, or scNoProduct
  virtual wxString GetVendorName() const = 0;      // "Quillmark"
  virtual wxString GetVersion() const = 0;         // "7.1.0", may be empty
  virtual wxString GetProductName() const = 0;     // empty in the setup program
  virtual char GetDistributionCode() const = 0;    // 'B' unless the program file is stamped
  virtual wxString GetLocaleCode() const = 0;      // the current language's code, "de_DE"
};

// A plain record of the facts, for programs that know them up front and for tests.
struct scAppFactsRecord : scAppFacts {
  int productId = scNoProduct;
  wxString vendorName = scMakerVendorName;
  wxString version;
  wxString productName;
  char distributionCode = scDefaultDistributionCode;
  wxString localeCode;

  int GetProductId() const override { return productId; }
  wxString GetVendorName() const override { return vendorName; }
  wxString GetVersion() const override { return version; }
  wxString GetProductName() const override { return productName; }
  char GetDistributionCode() const override { return distributionCode; }
  wxString GetLocaleCode() const override { return localeCode; }
};

// Registers the application's facts (not owned; they must outlive their registration).
// nullptr goes back to the defaults.
void scSetAppFacts(const scAppFacts* facts);
// The registered facts, or the defaults.
const scAppFacts& scGetAppFacts();
