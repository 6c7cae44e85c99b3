/*
 * Handles coupons for the product shown in the main window. ApplyCoupon asks whether to look a
 * coupon up or type one; a typed code comes from the modal text dialog run by AskText and
 * CouponDialogProc. It then sends the code with RequestCoupon and reads the reply. On success it
 * sets the selected product's price and code, lets ApplyToCart re-add any cart entry at the new
 * price, and copies the coupon into the catalog's product record. LookUpUpgradeCoupon takes the
 * same request path with the lookup code but shows no errors.
 */
#include "cart/coupon.h"

#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/shell.h"
#include "base/win_handles.h"
#include "cart/cart.h"
#include "cart/coupon_rules.h"
#include "net/reply_text.h"
#include "net/server_request.h"
#include "net/store_exchange.h"
#include "resource.h"

namespace {

// Sent as the code for every lookup. ApplyCoupon also starts from it and replaces it when a code
// is typed.
const char kLookUpCode[] = "auto";

// What dialog 113 shows and hands back.
struct CouponDialogArgs {
  std::string caption;
  std::string prompt;
  // "-1" by default, so a dialog that ends by any path other than Submit reads as cancelled.
  std::string result = "-1";
  // Held in the args rather than a local because the echo control keeps using the font after
  // WM_INITDIALOG returns.
  GdiFont echoFont;
};

void OnCouponDialogInit(HWND dialog, CouponDialogArgs& args) {
  CentreOverParent(dialog);
  {
    WindowDc screen(dialog);
    // 18 points in pixels for the screen: at 96 dots per inch, 18 * 96 / 72 = 24.
    const int height = MulDiv(18, GetDeviceCaps(screen.get(), LOGPIXELSY), 72);
    args.echoFont = GdiFont(CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                        FIXED_PITCH | FF_MODERN, "Courier New"));
  }
  const HWND echo = GetDlgItem(dialog, IDC_COUPON_ECHO);
  // The style bits are added at run time, so the echo shows as a visible, bordered, centred box
  // whatever the resource declares.
  SetWindowLongA(echo, GWL_STYLE, GetWindowLongA(echo, GWL_STYLE) | WS_VISIBLE | WS_BORDER | SS_CENTER);
  SendMessageA(echo, WM_SETFONT, reinterpret_cast<WPARAM>(args.echoFont.get()), TRUE);
  SetDlgItemTextA(dialog, IDC_COUPON_PROMPT, args.prompt.c_str());
  SetWindowTextA(dialog, args.caption.c_str());
  // The same kCouponCodeLimit is used when the code is read back with ControlText.
  SendDlgItemMessageA(dialog, IDC_COUPON_CODE, EM_LIMITTEXT, kCouponCodeLimit, 0);
}

bool ShownProductIsBundle(const SelectedProduct& selected) {
  // An id shorter than 5 characters compares unequal, so it is not taken as a bundle.
  return selected.productId.compare(0, 5, "bndl-") == 0;
}

CatalogProduct* ShownCatalogProduct(CatalogState& catalog) {
  const int index = catalog.selectedProduct;
  // selectedProduct can be negative or beyond the catalog. Then null is returned, and
  // KeepCouponWithProduct does nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= catalog.products.size()) return nullptr;
  return &catalog.products[index];
}

// The store may write a price as "5" or "9.9"; the cart takes money texts
// of two decimals ("5.00"), so the price is held as one. Empty when it is no
// price a shop can charge ("-5", "inf", "1e999").
std::string CouponPrice(const CouponReply& reply) { return StorePriceText(reply.price); }

// A store price and code the shown product's records can hold whole.
bool UsableCoupon(const CouponReply& reply) {
  const std::string price = CouponPrice(reply);
  // The strict comparisons keep each text at least one character shorter than the field it is
  // copied into. With an 8-byte price field, "12345.00" (8 characters) is refused.
  return !price.empty() && price.size() < sizeof(CatalogProduct::price) &&
         reply.code.size() < sizeof(CatalogProduct::couponCode);
}

// The coupon stays with the product until the catalog is read again.
void KeepCouponWithProduct(CatalogState& catalog, const SelectedProduct& selected) {
  if (CatalogProduct* product = ShownCatalogProduct(catalog)) {
    CopyField(product->price, selected.price);
    CopyField(product->couponCode, selected.couponCode);
  }
}

void ShowCouponError(HWND window, const std::string& text) {
  AppMessageBox(nullptr, window, text, "", MB_ICONEXCLAMATION);
}

// Yes: look a coupon up; No: type one; 0 for anything else.
int AskCouponType(HWND window) {
  MessageBoxOptions options;
  options.useCallerCaptions = true;
  CopyField(options.captions[kSlotYes], "Auto-Lookup (Upgrades Only)");
  CopyField(options.captions[kSlotNo], "Enter Manually");
  const int answer =
      AppMessageBox(&options, window,
                    "Would you like us to auto-lookup an available coupon or enter one manually?\r\n\r\n"
                    "Note: Auto-Lookup applies only to upgrade discounts that are associated with a previous "
                    "purchase.",
                    "Select Coupon Type", MB_ICONQUESTION | MB_YESNOCANCEL);
  // Cancel, or closing the box, gives 0, and the caller stops.
  return answer == IDYES || answer == IDNO ? answer : 0;
}

bool InCartAsBundleComponent(const CartContents& contents, const std::string& productId) {
  for (const CartEntry& entry : contents.cart)
    if (FieldText(entry.productId) == productId && IsBundleId(FieldText(entry.bundleRef))) return true;
  return false;
}

// Puts the product back into the cart at its new price; the message to show,
// or an empty text after an error was shown.
std::string ApplyToCart(HWND window, const VendorState& vendor, const AccountState& account,
                        const CatalogState& catalog, CartContents& contents, SelectedProduct& selected) {
  // A sale price below the coupon's stays what the product costs.
  const std::string price = PriceToAdd(selected);
  // Taken out, a bundle's component would take the whole bundle along, and
  // bundles take no coupons: the cart stays as it is.
  if (InCartAsBundleComponent(contents, selected.productId)) {
    SetControlText(window, IDC_ADD_TO_CART, "Remove ($" + price + ")");
    return "The selected coupon has successfully been applied. Your new price of $" + price +
           " has been set for the selected product. It is in your cart as part of a bundle, which keeps its "
           "bundle price.";
  }
  // Removing the entry and adding it again is how it takes the new price and coupon code.
  if (CartState(vendor, contents, selected.productId) > 0) {
    RemoveFromCart(contents, selected.productId);
    if (AddToCart(vendor, account, catalog, contents, selected.productId, selected.title, price,
                  selected.couponCode, selected.cartCode, selected.bundlePartnerId) != kCartAdded) {
      // After a failed add, the product stays out of the cart, and the refreshed buttons show
      // that.
      ShowCouponError(window, "There was an error applying the discount to the selected product.");
      RefreshCartButtons(window, vendor, contents, selected);
      return "";
    }
    // A partner the product brought has left the cart with it: count again.
    RefreshCartButtons(window, vendor, contents, selected);
    SetControlText(window, IDC_ADD_TO_CART, "Remove ($" + price + ")");
    return "The selected coupon has successfully been applied. Your new price of $" + price +
           " is now reflected in the cart.";
  }
  // The product is not in the cart, so only the button label shows the new price.
  SetControlText(window, IDC_ADD_TO_CART, "Add to Cart ($" + price + ")");
  return "The selected coupon has successfully been applied. Your new price of $" + price +
         " has been set for the selected product.";
}

}  // namespace

int RequestCoupon(const VendorState& vendor, const AccountState& account, const std::string& productId,
                  const std::string& code, std::string& reply) {
  // The checks run before anything is sent, and each returns its own negative code. An e-mail of 5
  // characters gives -2 even with a good code.
  if (!vendor.storeReady) return kCouponStoreNotReady;
  if (account.customerEmail.size() < 6 || account.customerPassword.size() < 8) return kCouponNoCredentials;
  if (code.size() < 4) return kCouponCodeTooShort;
  const std::string body = CouponRequestBody(account.customerEmail, account.customerPassword,
                                             vendor.requestVendorId, productId, code) +
                           clientVersionParams;
  const StoreReply exchange = ExchangeWithStore(StoreScheme::kSecurePost, "/k7coupon1.asp", body);
  // Returning 0 leaves reply as it was. Both callers here pass an empty string, so a failed
  // exchange reaches ReadCouponReply as empty text.
  if (!exchange.Done()) return 0;
  const std::string& text = exchange.text;
  // A reply over kCouponReplyLimit, or one holding a NUL byte, is dropped as if no answer came.
  if (text.size() > kCouponReplyLimit || text.find('\0') != std::string::npos) return 0;
  reply = text;
  return static_cast<int>(text.size());
}

std::string AskText(const AppWindow& app, const std::string& caption, const std::string& prompt) {
  CouponDialogArgs args;
  args.caption = caption;
  args.prompt = prompt;
  // The address of args goes to the dialog, which stores it and writes result into it before it
  // ends.
  RunModalDialog(app.instance, IDD_COUPON, app.mainWindow, CouponDialogProc, reinterpret_cast<LPARAM>(&args));
  return args.result;
}

INT_PTR CALLBACK CouponDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored in DWLP_USER so later messages find the args. Messages arriving before WM_INITDIALOG
    // find null and return FALSE.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    OnCouponDialogInit(dialog, *reinterpret_cast<CouponDialogArgs*>(lParam));
    return TRUE;
  }
  auto* args = reinterpret_cast<CouponDialogArgs*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (!args || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_COUPON_CODE:
      if (HIWORD(wParam) == EN_CHANGE)
        SetControlText(dialog, IDC_COUPON_ECHO, ControlText(dialog, IDC_COUPON_CODE, kCouponCodeLimit));
      return TRUE;
    case IDC_COUPON_SUBMIT:
      args->result = ControlText(dialog, IDC_COUPON_CODE, kCouponCodeLimit);
      EndDialog(dialog, 1);
      return TRUE;
    case IDC_COUPON_CANCEL:
    // IDCANCEL also covers Esc and the close box.
    case IDCANCEL:
      args->result = "-1";
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

void LookUpUpgradeCoupon(HWND window, const VendorState& vendor, const AccountState& account,
                         CatalogState& catalog, SelectedProduct& selected) {
  std::string reply;
  // The return value goes unchecked: on any failure reply stays empty, and ReadCouponReply decides
  // from that.
  RequestCoupon(vendor, account, selected.productId, kLookUpCode, reply);
  const CouponReply read = ReadCouponReply(reply, true);
  if (read.kind != CouponReplyKind::kApplied || !UsableCoupon(read)) return;
  selected.price = CouponPrice(read);
  selected.couponCode = read.code;
  // A usable reply with an empty code still changes the price, but nothing is kept in the catalog
  // and no message is shown.
  if (read.code.empty()) return;
  // Kept before the message: the panel may be drawn again while it is open.
  KeepCouponWithProduct(catalog, selected);
  AppMessageBox(nullptr, window,
                "We were able to locate an upgrade/bundle coupon for you. The new discounted price of $" +
                    selected.price + " has been set for the selected product.",
                "Coupon Successfully Applied", MB_ICONEXCLAMATION | MB_OK);
}

void ApplyCoupon(const AppWindow& app, const VendorState& vendor, const AccountState& account,
                 CatalogState& catalog, CartContents& contents, SelectedProduct& selected) {
  const HWND window = app.mainWindow;
  // Bundles are refused before the coupon type is asked.
  if (ShownProductIsBundle(selected)) {
    AppMessageBox(nullptr, window, "Coupons or vouchers cannot be applied to bundles.", "Coupon Error",
                  MB_ICONEXCLAMATION);
    return;
  }
  const int type = AskCouponType(window);
  if (type == 0) return;
  const bool lookup = type == IDYES;
  std::string code = kLookUpCode;
  if (!lookup) {
    code = AskText(app, "Enter a Coupon",
                   "Coupon for " + selected.title +
                       "... Please enter a coupon code below and select the Submit button. If the "
                       "coupon is valid the price will be automatically adjusted.");
    // "-1" is AskText's result for a cancelled dialog.
    if (code == "-1") return;
    if (code.empty()) {
      ShowCouponError(window, "Please enter a valid coupon code.");
      return;
    }
  }

  std::string reply;
  RequestCoupon(vendor, account, selected.productId, code, reply);
  CouponReply read = ReadCouponReply(reply, lookup);
  // A failed reply gets a fixed message, while a refusal shows the store's own message through
  // CouponRefusalMessage.
  if (read.kind == CouponReplyKind::kFailed) {
    ShowCouponError(window, "There was an error applying the selected coupon.");
    return;
  }
  if (read.kind == CouponReplyKind::kRefused) {
    AppMessageBox(nullptr, window, CouponRefusalMessage(read.message), "Server Message", MB_ICONEXCLAMATION);
    return;
  }
  // A typed code is kept exactly as typed; a lookup takes the code the store sent.
  if (!lookup) read.code = code;
  if (!UsableCoupon(read)) {
    // An unusable coupon clears the code but leaves the price as it was.
    selected.couponCode.clear();
    ShowCouponError(window, "The selected coupon has an invalid configuration. Please contact support.");
    return;
  }
  selected.price = CouponPrice(read);
  selected.couponCode = read.code;
  // An empty code stops here, before the cart or the catalog is touched.
  if (selected.couponCode.empty()) return;

  const std::string applied = ApplyToCart(window, vendor, account, catalog, contents, selected);
  // An empty text means ApplyToCart already showed its error.
  if (applied.empty()) return;
  // Kept before the message: the panel may be drawn again while it is open.
  KeepCouponWithProduct(catalog, selected);
  AppMessageBox(nullptr, window, applied, "Coupon Successfully Applied", MB_ICONEXCLAMATION);
}
