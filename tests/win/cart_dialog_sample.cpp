// Shows the cart dialog as the customer sees it after filling the cart in the
// demo store, for screenshots of its layout: a bundle, a product with its
// bundle partner, and a product at an upgrade price.
#include <windows.h>
#include <commctrl.h>

#include "app/store_session.h"
#include "cart/cart.h"
#include "cart/cart_dialog.h"
#include "net/reply_text.h"

namespace {

// Only id, title, price, bundle offer and hidden "No" are filled; every other field stays zeroed
// from the brace initialiser.
CatalogRow Row(const char* id, const char* title, const char* price, const char* offer = "") {
  CatalogRow row = {};
  CopyField(row.productId, id);
  CopyField(row.title, title);
  CopyField(row.price, price);
  CopyField(row.hidden, "No");
  CopyField(row.bundleOffer, offer);
  return row;
}

}  // namespace

// Sets the session up as if logged in and initialised, with no network, so AddToCart can fill the
// cart straight away and the cart dialog opens directly.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  StoreSession& session = TheSession();
  session.window.instance = instance;
  session.vendor.storeReady = true;
  session.account.loggedIn = true;
  session.windowInitialised = true;
  session.account.taxRate = "0.07";
  session.vendor.vendorId = "calder";
  session.vendor.vendorName = "Calder Simulation Studios";
  // The bundle's row carries its offer, which lists the two component ids that adding the pack
  // draws on.
  session.catalog.catalogRows = {
      Row("at4-tundra", "AT-4 Tundra Bush Trainer", "29.95"),
      Row("sc-tessalybay", "Tessaly Bay Airfields & Fjords", "19.95"),
      Row("bndl-bushpack", "Bush Flying Complete Pack", "39.92", "20|at4-tundra,sc-tessalybay")};
  AddToCart(session.vendor, session.account, session.catalog, session.cartContents, "bndl-bushpack",
            "Bush Flying Complete Pack", "39.92", "", "01", "");
  // The last argument names lr-harbour as the ferry's partner, and lr-harbour is added next at its
  // own price.
  AddToCart(session.vendor, session.account, session.catalog, session.cartContents, "ship-nordkap",
            "MS Nordkap Coastal Ferry", "34.95", "", "03", "lr-harbour");
  AddToCart(session.vendor, session.account, session.catalog, session.cartContents, "lr-harbour",
            "Lindqvist Harbour Tugs Vol. 1", "22.46", "", "03", "");
  AddToCart(session.vendor, session.account, session.catalog, session.cartContents, "sc-riverton-2026",
            "Riverton Municipal 2026", "14.95", "RIVERTON-UPGRADE", "02", "");
  // windowInitialised is true, so false is passed, as for a fully initialised main window; the
  // dialog's result becomes the process exit code.
  return OpenCartDialog(session.window, session.vendor, session.account, session.cartContents,
                        !session.windowInitialised);
}
