// The right-hand panel of the main window: the product chosen in the list.
// The cart and the downloads add their parts to it (app/product_page.h).
#pragma once

#include <windows.h>

#include <string>

#include "account/account_state.h"
#include "catalog/catalog_state.h"
#include "net/vendor_state.h"
#include "product/product_page_state.h"

// What ShowProductPanel showed.
struct ShownProduct {
  // The panel was filled for a product; nothing below is set otherwise.
  bool shown = false;
  // The account owns it: the owned-product layout is shown.
  bool owned = false;
  // Its index in the catalog's products.
  int index = -1;
};

// Fills the panel of window for the first selected row of list 1118: texts,
// buttons, the owned-product layout or the shopping layout, and the picture.
ShownProduct ShowProductPanel(HWND window, ProductPageState& page, CatalogState& catalog,
                              const AccountState& account, const VendorState& vendor,
                              const std::string& downloadFolder);

// The panel with no product, as after Logout: nothing of the customer served
// before stays in its texts, its file controls or its picture.
void ShowNoProduct(HWND window, ProductPageState& page);

// Sets the order information link (1141). Emptied, it is hidden, so that no
// stale text stays on screen (the link control does not repaint an empty text).
void SetOrderInformation(HWND window, const std::string& text);

// Switches the right-hand panel between the owned-product layout and the
// shopping layout.
void ShowOwnedProductControls(HWND window, bool owned);

// Shows file status 1154 for a product with several files, otherwise 1124,
// and hides the other.
void ShowFileStatusControl(HWND window, const SelectedProduct& selected);
