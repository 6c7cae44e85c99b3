// Shows the checkout dialog with a cart of two products, for screenshots of
// its layout. Nothing is sent unless a purchase button is pressed.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/store_session.h"
#include "cart/checkout.h"
#include "net/reply_text.h"

namespace {

// Fills one cart slot with the given product and a fixed vendor and cart code "01". Price and tax
// are assigned as they stand, while the other fields go through CopyField.
void PutInCart(CartEntry& entry, const char* id, const char* title, const char* price, const char* tax) {
  CopyField(entry.productId, id);
  CopyField(entry.title, title);
  entry.price = price;
  entry.tax = tax;
  CopyField(entry.cartCode, "01");
  CopyField(entry.vendorId, "calder");
  CopyField(entry.vendorName, "Calder Simulation Studios");
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Registers the SysLink class along with the standard control classes. The checkout template
  // holds a link control, so these classes are registered before the dialog is created.
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  // The session is filled in by hand instead of starting the agent, so no login or catalog request
  // is made before the dialog opens.
  StoreSession& session = TheSession();
  session.window.instance = instance;
  session.vendor.storeReady = true;
  session.vendor.currencySymbol = "$";
  session.account.customerEmail = "pilot@example.com";
  session.account.customerPassword = "Tailwind88";
  session.account.customerFirstName = "Robin";
  session.account.taxRate = "0.07";
  PutInCart(session.cartContents.cart[0], "at4-tundra", "AT-4 Tundra Bush Trainer", "24.95", "1.75");
  PutInCart(session.cartContents.cart[1], "sc-tessalybay", "Tessaly Bay Airfields & Fjords", "19.95", "1.40");
  session.cartContents.cartHasItems = true;
  // The cart tax is set by hand to match the two entries, 1.75 + 1.40 = 3.15, because nothing here
  // recomputes it from the tax rate.
  session.cartContents.cartTaxText = "3.15";
  std::string result;
  // The return code and the result text are ignored. WinMain returns 0 once the dialog closes,
  // whatever the dialog did.
  RunCheckout(session.window, session.vendor, session.account, session.cartContents, session.checkout,
              result);
  return 0;
}
