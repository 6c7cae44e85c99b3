/*
 * Shows the product panel for the main window's selection, then the downloads part for an owned
 * product and the cart part, all drawn from the shared StoreSession.
 */
#include "app/product_page.h"

#include "app/store_session.h"
#include "cart/cart.h"
#include "download/file_records.h"
#include "product/product_panel.h"

void ShowProductPage(StoreSession& session) {
  const HWND window = session.window.mainWindow;
  const ShownProduct shown = ShowProductPanel(window, session.page, session.catalog, session.account,
                                              session.vendor, session.downloads.downloadFolder);
  // When no product is shown, the files and cart parts are left as they were.
  if (!shown.shown) return;
  if (shown.owned)
    ShowOwnedProductFiles(window, session.vendor, session.downloads, session.page, session.catalog);
  ShowCartPartOfPanel(window, session.vendor, session.cartContents, session.catalog.products[shown.index],
                      session.page.selected);
}

void ShowProductPageAgain(StoreSession& session) {
  // -1 matches no row, so ShowProductPanel does not treat the current row as already shown.
  session.catalog.shownListItem = -1;
  ShowProductPage(session);
}
