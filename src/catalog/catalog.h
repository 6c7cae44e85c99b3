// The vendor's catalog: fetching it and the product list with its filter.
#pragma once

#include <string>

#include "catalog/catalog_records.h"

struct StoreSession;

// Asks the store for the vendor's catalog and keeps its rows in the session.
// Returns the number of products, or a CatalogResult.
int FetchCatalog(StoreSession& session);

// Fills product from catalog row index: 1, or -1 when no catalog is loaded
// or there is no such row.
int MakeCatalogProduct(const StoreSession& session, int index, CatalogProduct& product);

// Refills list 1118 for a filter ("", "All Categories", "My Library", a
// category) and adds the categories met to combo 1151. Then the first row
// is selected and focused, and the panel shows its product (selectedProduct
// names it); a fill without rows leaves the panel as it was.
void FillProductList(StoreSession& session, const std::string& filter);
