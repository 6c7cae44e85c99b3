/*
 * Decides the product list's rows without touching a window. PlanProductList first makes the owned
 * rows, marked "* ", then the rows that can be bought. Each entry keeps its product's index, its
 * texts, and whether the filter shows it. ProductOfRow maps a row's text back to its product by
 * planning again with no filter.
 */
#include "catalog/product_list_plan.h"

#include "catalog/money_text.h"
#include "net/reply_text.h"

std::string CategoryText(const CatalogProduct& product) {
  const std::string categories = FieldText(product.categories);
  // "Games,Tools" gives "Games"; text with no comma is kept whole, then cut to 49 characters.
  return categories.substr(0, categories.find(',')).substr(0, kMaxCategoryText);
}

std::vector<ProductListEntry> PlanProductList(const std::vector<CatalogProduct>& products,
                                              const std::string& filterText,
                                              const PurchaseLookup& findPurchase) {
  std::string filter = filterText;
  bool ownedOnly = false;
  if (filter == kAllCategories) filter.clear();
  // "My Library" lists the owned products from every category and returns before the buyable ones
  // are added.
  if (filter == kMyLibrary) {
    ownedOnly = true;
    filter.clear();
  }

  std::vector<ProductListEntry> entries;
  auto consider = [&](std::size_t index, std::string productText, std::string priceText) {
    ProductListEntry entry;
    entry.productIndex = index;
    entry.productText = std::move(productText);
    entry.priceText = std::move(priceText);
    entry.categoryText = CategoryText(products[index]);
    entry.shown = filter.empty() || filter == entry.categoryText;
    entries.push_back(std::move(entry));
  };

  for (std::size_t i = 0; i < products.size(); ++i) {
    const CatalogProduct& product = products[i];
    // An owned row needs the lookup to give exactly 1, hidden to be "No", and a price other than
    // "free".
    if (findPurchase(FieldText(product.productId)) != 1) continue;
    if (FieldText(product.hidden) != "No") continue;
    if (FieldText(product.price) == "free") continue;
    consider(i, "* " + FieldText(product.title), "Library");
  }
  if (ownedOnly) return entries;

  for (std::size_t i = 0; i < products.size(); ++i) {
    const CatalogProduct& product = products[i];
    if (FieldText(product.hidden) != "No") continue;
    const int owned = findPurchase(FieldText(product.productId));
    // Owned products were listed above. A negative lookup, meaning nobody is logged in, goes on
    // like a product that is not owned.
    if (owned > 0) continue;
    const std::string price = FieldText(product.price);
    std::string priceText;
    if (price == "beta") {
      // A beta product is skipped when the lookup gives 0, so it is listed only when the lookup is
      // negative.
      if (owned == 0) continue;
      priceText = "Beta";
    } else if (price == "free" || price == "legacy") {
      continue;
    } else {
      // A sale price that is no store price is ignored: the product sells
      // at its list price.
      const std::string salePrice = FieldText(product.salePrice);
      // The text is shown as sent after the "$": a sale price of "8.5" shows as "$8.5".
      priceText = "$" + (IsStorePrice(salePrice) ? salePrice : price);
    }
    consider(i, FieldText(product.title), priceText);
  }
  return entries;
}

int ProductOfRow(const std::vector<CatalogProduct>& products, const std::string& rowText,
                 const PurchaseLookup& findPurchase) {
  // With no filter every planned row counts, and the first entry with the same text wins.
  for (const ProductListEntry& entry : PlanProductList(products, "", findPurchase))
    if (entry.productText == rowText) return static_cast<int>(entry.productIndex);
  return -1;
}
