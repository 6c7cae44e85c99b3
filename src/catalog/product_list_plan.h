// What the product list shows for a filter: owned products first, then the
// products this account can buy. No window code; the list view is filled
// from this plan.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"

// One product the list considered: it adds its category to the filter combo
// whether or not the filter lets it into the list.
struct ProductListEntry {
  std::size_t productIndex = 0;
  bool shown = false;
  std::string productText;
  std::string categoryText;
  std::string priceText;
};

// 1 owned, 0 not owned, negative when nobody is logged in.
using PurchaseLookup = std::function<int(const std::string& productId)>;

const char kAllCategories[] = "All Categories";
const char kMyLibrary[] = "My Library";
const char kCategorySeparatorEntry[] = "------";
const std::size_t kMaxCategoryText = 49;

// The first name in the product's categories, cut to 49 characters.
std::string CategoryText(const CatalogProduct& product);

std::vector<ProductListEntry> PlanProductList(const std::vector<CatalogProduct>& products,
                                              const std::string& filter, const PurchaseLookup& findPurchase);

// The index of the product behind a list row: the first listed product whose
// row text ("* " and the title for an owned one) is rowText; -1 when none.
// A product the list leaves out never stands in for a listed one of its title.
int ProductOfRow(const std::vector<CatalogProduct>& products, const std::string& rowText,
                 const PurchaseLookup& findPurchase);
