/*
 * Tests the catalogue's identifier-to-row-and-name mapping, including gaps and out-of-range
 * identifiers, the resolution of scCurrentProduct through registered facts, web names, the product
 * list's order and look-up, and each product's registry names. Where resolution matters,
 * AppFactsScope registers product 12.
 */
#include <gtest/gtest.h>

#include <wx/arrstr.h>

#include <string>
#include <vector>

#include "app_facts_scope.h"
#include "shared/products/catalogue.h"
#include "shared/products/weblinks.h"

namespace {

struct CatalogueCase {
  int id;
  int row;
  const char* name;
};

TEST(Catalogue, FindsRowsAndNames) {
  AppFactsScope app;
  // Rows fall behind identifiers after 21: 23 is row 22, 29 is row 27 and 31 is row 28, while 22,
  // 27 and 30 have no row.
  const CatalogueCase cases[] = {
      {0, 0, "Ampliora Express"},    {7, 7, "Ampliora"},
      {12, 12, "Ampliora Zovadiz 7"}, {21, 21, "Orvessa"},
      {22, -1, ""},                   {23, 22, "Tamberlo Express"},
      {27, -1, ""},                   {29, 27, "Quendrix"},
      {30, -1, ""},                   {31, 28, "Velmoray"},
      {32, 29, "Lumivex"},            {-1, -1, ""},
      {scNoProduct, -1, ""},
      // The row look-up does not resolve the current product; the name does.
      {scCurrentProduct, -1, "Ampliora Zovadiz 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(scFindCatalogueRow(c.id), c.row);
    EXPECT_EQ(scCatalogueName(c.id), c.name);
  }
  EXPECT_EQ(scCatalogueRowCount(), 30);
}

TEST(Catalogue, ResolvesOnlyTheCurrentProduct) {
  // This runs before the scope exists, so the default facts apply; each scope's destructor
  // restores them.
  EXPECT_EQ(scResolveProductId(scCurrentProduct), scNoProduct);  // no application yet
  AppFactsScope app;
  EXPECT_EQ(scResolveProductId(scCurrentProduct), 12);
  EXPECT_EQ(scResolveProductId(5), 5);
  EXPECT_EQ(scResolveProductId(scNoProduct), scNoProduct);
}

TEST(Catalogue, WebNameReplacesBlanksAndNamesMissingRowsUnknown) {
  // Expected results: blanks become underscores, and identifiers without a row give "Unknown".
  EXPECT_EQ(scWebName(12), "Ampliora_Zovadiz_7");
  EXPECT_EQ(scWebName(7), "Ampliora");
  EXPECT_EQ(scWebName(-1), "Unknown");
  EXPECT_EQ(scWebName(30), "Unknown");
}

TEST(ProductList, HoldsThirtyProductsWithFormerNamesFirst) {
  // The four subclass identifiers come first, then every other catalogue identifier in row order.
  const std::vector<int> expected{13, 0, 21, 31, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                  12, 14, 15, 16, 17, 18, 19, 20, 23, 24, 25, 26, 28, 29, 32};
  // Two passes check that the list built once stays the same across calls.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int> ids;
    for (std::size_t i = 0; i < scProductCount(); ++i) ids.push_back(scProductAt(i).GetId());
    EXPECT_EQ(ids, expected);
  }
  // The look-up returns the same object that sits first in the list.
  EXPECT_EQ(&scProductAt(0), scFindProduct(13));
  EXPECT_EQ(scFindProduct(22), nullptr);
  // scFindProduct does not resolve scCurrentProduct.
  EXPECT_EQ(scFindProduct(scCurrentProduct), nullptr);
}

TEST(ProductList, KnowsEveryRegistryNameInOrder) {
  AppFactsScope app;
  // The catalogue name always comes first. The extra name of 31 takes the vendor "Quillmark" from
  // the facts, whose vendor is left at its default.
  const std::pair<int, std::vector<std::string>> cases[] = {
      {13, {"Ampliora Professional", "Ampliora Pro", "Curvanta Pro"}},
      {0, {"Ampliora Express", "Ampliora Lite", "Curvanta Lite"}},
      {21, {"Orvessa", "Glintwork 2"}},
      {31, {"Velmoray", "Velmoray\\Quillmark"}},
      {12, {"Ampliora Zovadiz 7"}},
      {32, {"Lumivex"}},
  };
  for (const auto& [id, names] : cases) {
    SCOPED_TRACE(id);
    const scProduct* product = scFindProduct(id);
    ASSERT_NE(product, nullptr);
    wxArrayString found;
    product->GetRegistryNames(found);
    std::vector<std::string> got;
    for (const wxString& name : found) got.push_back(name.utf8_string());
    EXPECT_EQ(got, names);
  }
}

}  // namespace
