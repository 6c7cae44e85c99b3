/*
 * Checks how catalog products become list rows: which products a visitor or an account sees, owned
 * ones first, price words turned into display text, the category filter, and mapping a row's text
 * back to a product index. Test items are copied into fixed-width catalog records, and a lookup
 * answers ownership per product id.
 */
#include "catalog/product_list_plan.h"

#include <gtest/gtest.h>

#include <map>

#include "net/reply_text.h"

namespace {

struct Item {
  std::string id, title, price, categories, hidden, salePrice;
};

std::vector<CatalogProduct> Products(const std::vector<Item>& items) {
  std::vector<CatalogProduct> products(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each record is zeroed before fields are copied, so any field not set here reads as empty
    // text.
    std::memset(&products[i], 0, sizeof products[i]);
    CopyField(products[i].productId, items[i].id);
    CopyField(products[i].title, items[i].title);
    CopyField(products[i].price, items[i].price);
    CopyField(products[i].categories, items[i].categories);
    CopyField(products[i].hidden, items[i].hidden);
    CopyField(products[i].salePrice, items[i].salePrice);
  }
  return products;
}

const std::vector<Item> kCatalog = {
    {"a", "Alpha", "10.00", "Planes,Ships", "No", ""}, {"b", "Bravo", "beta", "Trains", "No", ""},
    {"c", "Charlie", "free", "Planes", "No", ""},      {"d", "Delta", "legacy", "Ships", "No", ""},
    {"e", "Echo", "20.00", "Ships", "Yes", ""},        {"f", "Foxtrot", "30.00", "Ships", "No", "25.00"},
};

// Lookup for: nobody logged in (-1), or an account owning the given ids.
PurchaseLookup Owner(std::map<std::string, int> owned, int otherwise) {
  // A listed id gets its mapped value and any other id gets otherwise. The cases use 0 for an
  // account without the product and 1 for one that owns it.
  return [owned, otherwise](const std::string& id) {
    const auto found = owned.find(id);
    return found == owned.end() ? otherwise : found->second;
  };
}

std::vector<std::string> Rows(const std::vector<ProductListEntry>& entries) {
  std::vector<std::string> rows;
  // Only entries marked shown become rows, written as product, category and price text joined by
  // bars.
  for (const auto& e : entries)
    if (e.shown) rows.push_back(e.productText + "|" + e.categoryText + "|" + e.priceText);
  return rows;
}

TEST(PlanProductList, ListsByOwnershipPriceWordAndFilter) {
  const auto products = Products(kCatalog);
  const struct {
    const char* name;
    PurchaseLookup lookup;
    std::string filter;
    std::vector<std::string> rows;
  } cases[] = {
      {"nobody logged in",
       Owner({}, -1),
       "",
       {"Alpha|Planes|$10.00", "Bravo|Trains|Beta", "Foxtrot|Ships|$25.00"}},
      {"all categories is no filter",
       Owner({}, -1),
       "All Categories",
       {"Alpha|Planes|$10.00", "Bravo|Trains|Beta", "Foxtrot|Ships|$25.00"}},
      {"logged in hides beta", Owner({}, 0), "", {"Alpha|Planes|$10.00", "Foxtrot|Ships|$25.00"}},
      {"owned first, legacy and beta for owners, free never",
       Owner({{"f", 1}, {"d", 1}, {"b", 1}, {"c", 1}, {"e", 1}}, 0),
       "",
       {"* Bravo|Trains|Library", "* Delta|Ships|Library", "* Foxtrot|Ships|Library", "Alpha|Planes|$10.00"}},
      {"my library",
       Owner({{"f", 1}, {"d", 1}}, 0),
       "My Library",
       {"* Delta|Ships|Library", "* Foxtrot|Ships|Library"}},
      {"first category only", Owner({}, -1), "Ships", {"Foxtrot|Ships|$25.00"}},
      {"separator entry matches nothing", Owner({}, -1), "------", {}},
  };
  // With nobody logged in, beta is priced "Beta", free, legacy and hidden products are left out,
  // and a sale price replaces the list price. Owned products come first in catalog order, marked
  // and priced Library; owned beta and legacy ones are listed, but free and hidden ones never are.
  // A filter matches only the first category, so Alpha of Planes,Ships is not under Ships.
  for (const auto& c : cases)
    EXPECT_EQ(Rows(PlanProductList(products, c.filter, c.lookup)), c.rows) << c.name;
}

// A sale price the store could not mean is not shown: the product sells at
// its list price.
TEST(PlanProductList, ARefusedSalePriceShowsTheListPrice) {
  const auto products = Products({{"n", "Negative", "10.00", "Planes", "No", "-5"},
                                  {"i", "Endless", "10.00", "Planes", "No", "inf"},
                                  {"w", "Words", "10.00", "Planes", "No", "soon"},
                                  {"z", "Zero", "10.00", "Planes", "No", "0"}});
  // Negative, infinite and wordy sale prices fall back to the list price, while a sale price of 0
  // is accepted and shown as written.
  EXPECT_EQ(Rows(PlanProductList(products, "", Owner({}, 0))),
            (std::vector<std::string>{"Negative|Planes|$10.00", "Endless|Planes|$10.00",
                                      "Words|Planes|$10.00", "Zero|Planes|$0"}));
}

TEST(PlanProductList, FilteredProductsStillOfferTheirCategory) {
  // The entries are the three products listable to a visitor, Alpha, Bravo and Foxtrot. The Trains
  // filter only changes which are shown, so each entry keeps its category text.
  const auto entries = PlanProductList(Products(kCatalog), "Trains", Owner({}, -1));
  std::vector<std::string> categories;
  for (const auto& e : entries) categories.push_back(e.categoryText);
  EXPECT_EQ(categories, (std::vector<std::string>{"Planes", "Trains", "Ships"}));
}

// A row stands for the first listed product with its text: one the list
// leaves out (a retired "legacy" product of the same title, hidden, "free")
// never stands in for it.
TEST(ProductOfRow, TheFirstListedProductWithTheRowsText) {
  // All five share a title, and only new and twin are listable, so only the owned marker can tell
  // their rows apart.
  const auto products = Products({{"old", "Riverton", "legacy", "Scenery", "No", ""},
                                  {"gone", "Riverton", "9.00", "Scenery", "Yes", ""},
                                  {"gift", "Riverton", "free", "Scenery", "No", ""},
                                  {"new", "Riverton", "29.95", "Scenery", "No", ""},
                                  {"twin", "Riverton", "31.00", "Scenery", "No", ""}});
  const struct {
    const char* name;
    PurchaseLookup lookup;
    std::string row;
    int index;
  } cases[] = {
      {"for sale", Owner({}, 0), "Riverton", 3},
      {"owned", Owner({{"new", 1}}, 0), "* Riverton", 3},
      {"the second owned, the first for sale", Owner({{"twin", 1}}, 0), "Riverton", 3},
      {"owned row of the second", Owner({{"twin", 1}}, 0), "* Riverton", 4},
      {"no such row", Owner({}, 0), "Nothing", -1},
      {"owned marker, nothing owned", Owner({}, 0), "* Riverton", -1},
  };
  // A marked row is looked up among owned products and a plain row among products for sale. So
  // with twin owned, the plain row is new at 3 and the marked row is twin at 4; no match gives -1.
  for (const auto& c : cases) EXPECT_EQ(ProductOfRow(products, c.row, c.lookup), c.index) << c.name;
}

TEST(CategoryText, FirstNameCutTo49) {
  const auto products =
      Products({{"x", "X", "1", std::string(60, 'c') + ",Other", "No", ""}, {"y", "Y", "1", "", "No", ""}});
  // Only the name before the first comma is kept, cut from 60 to 49 characters; no categories
  // gives empty text.
  EXPECT_EQ(CategoryText(products[0]), std::string(49, 'c'));
  EXPECT_EQ(CategoryText(products[1]), "");
}

}  // namespace
