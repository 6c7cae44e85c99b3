// The vendor's catalog: fetching it and the product list with its filter.
#pragma once

#include <windows.h>

#include <string>

#include "account/account_state.h"
#include "catalog/catalog_records.h"
#include "catalog/catalog_state.h"
#include "net/vendor_state.h"

// Asks the store for the vendor's catalog and keeps its rows in catalog.
// Returns the number of products, or a CatalogResult.
int FetchCatalog(const VendorState& vendor, CatalogState& catalog);

// Fills product from catalog row index: 1, or -1 when no catalog is loaded
// or there is no such row.
int MakeCatalogProduct(const CatalogState& catalog, int index, CatalogProduct& product);

// Refills list 1118 of window for a filter ("", "All Categories", "My
// Library", a category) and adds the categories met to combo 1151. Then the
// first row is selected and focused, and the panel shows its product
// (selectedProduct names it); a fill without rows leaves the panel as it was.
void FillProductList(HWND window, CatalogState& catalog, const AccountState& account,
                     const std::string& filter);
