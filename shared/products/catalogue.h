// The maker's product catalogue: every product by identifier, and the product objects that know
// under which registry names a product has kept its settings over its history.
#pragma once

#include <cstddef>
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

// The product of the running application, whatever its identifier.
inline constexpr int scCurrentProduct = 33;
// No product.
inline constexpr int scNoProduct = 0xFFFFFF;

// Replaces scCurrentProduct by the application's product identifier.
int scResolveProductId(int id);
// Row of the catalogue with this identifier, or -1 (no resolution of scCurrentProduct).
int scFindCatalogueRow(int id);
// Name of the resolved identifier's row; empty when there is none.
wxString scCatalogueName(int id);
// Number of catalogue rows and the name of a row.
int scCatalogueRowCount();
wxString scCatalogueRowName(int row);

class scProduct {
 public:
  explicit scProduct(int id) : id_(id) {}
  scProduct(const scProduct&) = delete;
  scProduct& operator=(const scProduct&) = delete;
  virtual ~scProduct() = default;

  int GetId() const { return id_; }
  // The registry names under which the product keeps or kept its settings, the current first.
  virtual void GetRegistryNames(wxArrayString& names) const;

 private:
  int id_;
};

class scProductAmp1 : public scProduct {
 public:
  scProductAmp1() : scProduct(13) {}
  void GetRegistryNames(wxArrayString& names) const override;
};

class scProductAme1 : public scProduct {
 public:
  scProductAme1() : scProduct(0) {}
  void GetRegistryNames(wxArrayString& names) const override;
};

class scProductQv : public scProduct {
 public:
  scProductQv() : scProduct(21) {}
  void GetRegistryNames(wxArrayString& names) const override;
};

class scProductQw : public scProduct {
 public:
  scProductQw() : scProduct(31) {}
  void GetRegistryNames(wxArrayString& names) const override;
};

// The process-wide product list, built on first use: the four products with former names
// first, then one plain product per remaining catalogue row, in row order.
std::size_t scProductCount();
const scProduct& scProductAt(std::size_t index);
// The product object with this identifier (no resolution), or null.
const scProduct* scFindProduct(int id);
