/*
 * Holds the fixed identifier-to-name catalogue and the process-wide list of product objects built
 * from it. Names resolve scCurrentProduct through the registered facts before the row is found;
 * the row look-up itself does no resolution. The product list puts the four subclasses that carry
 * former registry names first, then adds a plain scProduct for each catalogue identifier not yet
 * present, in row order. The list is built on first use and does not change afterwards.
 */
#include "shared/products/catalogue.h"

#include <array>
#include <vector>

#include "shared/products/appfacts.h"

namespace {

struct CatalogueRow {
  int id;
  const char* name;
};

// Identifiers rise with rows but skip 22, 27 and 30, so a row equals its identifier only up to 21;
// identifier 23, for example, is row 22.
constexpr std::array<CatalogueRow, 30> kCatalogue = {{
    {0, "Ampliora Express"},       {1, "Ampliora Express 3"},
    {2, "Ampliora Express 4"},     {3, "Ampliora Express 5"},
    {4, "Ampliora Express 6"},     {5, "Ampliora Express 7"},
    {6, "Ampliora WebDesigner"},   {7, "Ampliora"},
    {8, "Ampliora Zovadiz 3"},     {9, "Ampliora Zovadiz 4"},
    {10, "Ampliora Zovadiz 5"},    {11, "Ampliora Zovadiz 6"},
    {12, "Ampliora Zovadiz 7"},    {13, "Ampliora Professional"},
    {14, "Ampliora Pro 2"},        {15, "Ampliora Pro 3"},
    {16, "Ampliora Pro 4"},        {17, "Ampliora Pro 5"},
    {18, "Ampliora Pro 6"},        {19, "Ampliora Pro 7"},
    {20, "Orvessa Express"},       {21, "Orvessa"},
    {23, "Tamberlo Express"},      {24, "Tamberlo"},
    {25, "Tamberlo 2"},            {26, "Tamberlo 3"},
    {28, "Quendrix Express"},      {29, "Quendrix"},
    {31, "Velmoray"},              {32, "Lumivex"},
}};

constexpr int kHighestCatalogueId = 32;

using ProductList = std::vector<std::unique_ptr<scProduct>>;

ProductList BuildProductList() {
  ProductList list;
  list.push_back(std::make_unique<scProductAmp1>());
  list.push_back(std::make_unique<scProductAme1>());
  list.push_back(std::make_unique<scProductQv>());
  list.push_back(std::make_unique<scProductQw>());
  for (const CatalogueRow& row : kCatalogue) {
    bool listed = false;
    // Identifiers already taken by the subclasses (13, 0, 21, 31) are skipped, so each identifier
    // appears once.
    for (const auto& product : list) listed = listed || product->GetId() == row.id;
    if (!listed) list.push_back(std::make_unique<scProduct>(row.id));
  }
  return list;
}

const ProductList& Products() {
  // A function-local static is initialised once, on first call, even when the first calls come
  // from several threads.
  static const ProductList list = BuildProductList();
  return list;
}

}  // namespace

int scResolveProductId(int id) {
  return id == scCurrentProduct ? scGetAppFacts().GetProductId() : id;
}

int scFindCatalogueRow(int id) {
  // scCurrentProduct (33) and scNoProduct fall outside this range, so they are rejected before the
  // scan.
  if (id < 0 || id > kHighestCatalogueId) return -1;
  for (std::size_t row = 0; row < kCatalogue.size(); ++row)
    if (kCatalogue[row].id == id) return static_cast<int>(row);
  return -1;
}

wxString scCatalogueName(int id) {
  return scCatalogueRowName(scFindCatalogueRow(scResolveProductId(id)));
}

int scCatalogueRowCount() {
  return static_cast<int>(kCatalogue.size());
}

wxString scCatalogueRowName(int row) {
  if (row < 0 || row >= scCatalogueRowCount()) return wxString();
  return wxString::FromUTF8(kCatalogue[static_cast<std::size_t>(row)].name);
}

void scProduct::GetRegistryNames(wxArrayString& names) const {
  // An identifier with no row adds an empty name.
  names.Add(scCatalogueName(id_));
}

void scProductAmp1::GetRegistryNames(wxArrayString& names) const {
  scProduct::GetRegistryNames(names);
  names.Add("Ampliora Pro");
  names.Add("Curvanta Pro");
}

void scProductAme1::GetRegistryNames(wxArrayString& names) const {
  scProduct::GetRegistryNames(names);
  names.Add("Ampliora Lite");
  names.Add("Curvanta Lite");
}

void scProductQv::GetRegistryNames(wxArrayString& names) const {
  scProduct::GetRegistryNames(names);
  names.Add("Glintwork 2");
}

void scProductQw::GetRegistryNames(wxArrayString& names) const {
  scProduct::GetRegistryNames(names);
  // The vendor name is read from the facts at call time; with the default facts, product 31 gets
  // "Velmoray\Quillmark".
  names.Add(scCatalogueName(GetId()) + "\\" + scGetAppFacts().GetVendorName());
}

std::size_t scProductCount() {
  return Products().size();
}

const scProduct& scProductAt(std::size_t index) {
  // at() throws std::out_of_range when index is not below scProductCount().
  return *Products().at(index);
}

const scProduct* scFindProduct(int id) {
  for (const auto& product : Products())
    if (product->GetId() == id) return product.get();
  return nullptr;
}
