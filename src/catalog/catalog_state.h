// The last catalog and the product list made of it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "catalog/catalog_records.h"

struct CatalogState {
  // The last FetchCatalog: the number of products, or 0 or a CatalogResult.
  int productCount = 0;
  // The products of the last catalog, in catalog order.
  std::vector<CatalogProduct> products;
  // Index into products of the product shown in the panel, -1 for none.
  int selectedProduct = 0;
  // The list row the panel shows, -1 when it must be drawn again.
  int shownListItem = 0;
  HWND productListView = nullptr;
  bool listColumnsCreated = false;

  // The last catalog reply.
  std::vector<std::string> replyRecords;
  std::vector<CatalogRow> catalogRows;
  bool catalogLoaded = false;
  std::string requestBody;
};
