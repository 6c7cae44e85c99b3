#include "cart/coupon.h"

#include <memory>

#include "app/shell.h"
#include "app/store_session.h"
#include "app/win_handles.h"
#include "cart/cart.h"
#include "cart/coupon_rules.h"
#include "download/selected_product.h"
#include "net/reply_text.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "resource.h"
#include "ui/app_message_box.h"

namespace {

const char kLookUpCode[] = "auto";

// What dialog 113 shows and hands back.
struct CouponDialogArgs {
  std::string caption;
  std::string prompt;
  std::string result = "-1";
  GdiFont echoFont;
};

std::string ItemText(HWND dialog, int id) {
  char text[kCouponCodeLimit + 1] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

void OnCouponDialogInit(HWND dialog, CouponDialogArgs& args) {
  CentreOverParent(dialog);
  {
    WindowDc screen(dialog);
    const int height = MulDiv(18, GetDeviceCaps(screen.get(), LOGPIXELSY), 72);
    args.echoFont = GdiFont(CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                        FIXED_PITCH | FF_MODERN, "Courier New"));
  }
  const HWND echo = GetDlgItem(dialog, IDC_COUPON_ECHO);
  SetWindowLongA(echo, GWL_STYLE, GetWindowLongA(echo, GWL_STYLE) | WS_VISIBLE | WS_BORDER | SS_CENTER);
  SendMessageA(echo, WM_SETFONT, reinterpret_cast<WPARAM>(args.echoFont.get()), TRUE);
  SetDlgItemTextA(dialog, IDC_COUPON_PROMPT, args.prompt.c_str());
  SetWindowTextA(dialog, args.caption.c_str());
  SendDlgItemMessageA(dialog, IDC_COUPON_CODE, EM_LIMITTEXT, kCouponCodeLimit, 0);
}

bool ShownProductIsBundle(const StoreSession& session) {
  return session.selected.productId.compare(0, 5, "bndl-") == 0;
}

CatalogProduct* ShownCatalogProduct(StoreSession& session) {
  const int index = session.selectedProduct;
  if (index < 0 || static_cast<std::size_t>(index) >= session.products.size()) return nullptr;
  return &session.products[index];
}

// A price and code the shown product's records can hold whole.
bool UsableCoupon(const CouponReply& reply) {
  return IsPriceText(reply.price) && reply.price.size() < sizeof(CatalogProduct::price) &&
         reply.code.size() < sizeof(CatalogProduct::couponCode);
}

// The store may write a price as "5" or "9.9"; the cart takes money texts
// of two decimals ("5.00"), so the price is held as one.
std::string CouponPrice(const CouponReply& reply) { return AmountText(TextToNumber(reply.price)); }

// The coupon stays with the product until the catalog is read again.
void KeepCouponWithProduct(StoreSession& session) {
  if (CatalogProduct* product = ShownCatalogProduct(session)) {
    CopyField(product->price, session.selected.price);
    CopyField(product->couponCode, session.selected.couponCode);
  }
}

void ShowCouponError(const StoreSession& session, const std::string& text) {
  AppMessageBox(nullptr, session.mainWindow, text, "", MB_ICONEXCLAMATION);
}

// Yes: look a coupon up; No: type one; 0 for anything else.
int AskCouponType(const StoreSession& session) {
  MessageBoxOptions options;
  options.useCallerCaptions = true;
  CopyField(options.captions[kSlotYes], "Auto-Lookup (Upgrades Only)");
  CopyField(options.captions[kSlotNo], "Enter Manually");
  const int answer = AppMessageBox(
      &options, session.mainWindow,
      "Would you like us to auto-lookup an available coupon or enter one manually?\r\n\r\n"
      "Note: Auto-Lookup applies only to upgrade discounts that are associated with a previous "
      "purchase.",
      "Select Coupon Type", MB_ICONQUESTION | MB_YESNOCANCEL);
  return answer == IDYES || answer == IDNO ? answer : 0;
}

bool InCartAsBundleComponent(const StoreSession& session, const std::string& productId) {
  for (const CartEntry& entry : session.cart)
    if (FieldText(entry.productId) == productId && IsBundleId(FieldText(entry.bundleRef))) return true;
  return false;
}

// Puts the product back into the cart at its new price; the message to show,
// or an empty text after an error was shown.
std::string ApplyToCart(StoreSession& session) {
  SelectedProduct& selected = session.selected;
  // A sale price below the coupon's stays what the product costs.
  const std::string price = PriceToAdd(selected);
  // Taken out, a bundle's component would take the whole bundle along, and
  // bundles take no coupons: the cart stays as it is.
  if (InCartAsBundleComponent(session, selected.productId)) {
    SetDlgItemTextA(session.mainWindow, IDC_ADD_TO_CART, ("Remove ($" + price + ")").c_str());
    return "The selected coupon has successfully been applied. Your new price of $" + price +
           " has been set for the selected product. It is in your cart as part of a bundle, which keeps its "
           "bundle price.";
  }
  if (CartState(session, selected.productId) > 0) {
    RemoveFromCart(session, selected.productId);
    if (AddToCart(session, selected.productId, selected.title, price, selected.couponCode,
                  selected.cartCode, selected.bundlePartnerId) != kCartAdded) {
      ShowCouponError(session, "There was an error applying the discount to the selected product.");
      RefreshCartButtons(session);
      return "";
    }
    // A partner the product brought has left the cart with it: count again.
    RefreshCartButtons(session);
    SetDlgItemTextA(session.mainWindow, IDC_ADD_TO_CART, ("Remove ($" + price + ")").c_str());
    return "The selected coupon has successfully been applied. Your new price of $" + price +
           " is now reflected in the cart.";
  }
  SetDlgItemTextA(session.mainWindow, IDC_ADD_TO_CART, ("Add to Cart ($" + price + ")").c_str());
  return "The selected coupon has successfully been applied. Your new price of $" + price +
         " has been set for the selected product.";
}

}  // namespace

int RequestCoupon(const StoreSession& session, const std::string& productId, const std::string& code,
                  std::string& reply) {
  if (!session.storeReady) return kCouponStoreNotReady;
  if (session.customerEmail.size() < 6 || session.customerPassword.size() < 8) return kCouponNoCredentials;
  if (code.size() < 4) return kCouponCodeTooShort;
  try {
    auto request = std::make_unique<ServerRequest>();
    request->secure = 1;
    request->SetBody(CouponRequestBody(session.customerEmail, session.customerPassword,
                                       session.requestVendorId, productId, code) +
                     clientVersionParams);
    request->SetUrl(StoreUrl(true, "/k7coupon1.asp"));
    if (request->Perform() != ServerRequest::kDone) return 0;
    const std::string& text = request->response;
    if (text.size() > kCouponReplyLimit || text.find('\0') != std::string::npos) return 0;
    reply = text;
    return static_cast<int>(text.size());
  } catch (const std::exception&) {
    return 0;
  }
}

std::string AskText(StoreSession& session, const std::string& caption, const std::string& prompt) {
  CouponDialogArgs args;
  args.caption = caption;
  args.prompt = prompt;
  RunModalDialog(session.instance, IDD_COUPON, session.mainWindow, CouponDialogProc,
                 reinterpret_cast<LPARAM>(&args));
  return args.result;
}

INT_PTR CALLBACK CouponDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    OnCouponDialogInit(dialog, *reinterpret_cast<CouponDialogArgs*>(lParam));
    return TRUE;
  }
  auto* args = reinterpret_cast<CouponDialogArgs*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (!args || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_COUPON_CODE:
      if (HIWORD(wParam) == EN_CHANGE)
        SetDlgItemTextA(dialog, IDC_COUPON_ECHO, ItemText(dialog, IDC_COUPON_CODE).c_str());
      return TRUE;
    case IDC_COUPON_SUBMIT:
      args->result = ItemText(dialog, IDC_COUPON_CODE);
      EndDialog(dialog, 1);
      return TRUE;
    case IDC_COUPON_CANCEL:
    case IDCANCEL:
      args->result = "-1";
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

void LookUpUpgradeCoupon(StoreSession& session) {
  std::string reply;
  RequestCoupon(session, session.selected.productId, kLookUpCode, reply);
  const CouponReply read = ReadCouponReply(reply, true);
  if (read.kind != CouponReplyKind::kApplied || !UsableCoupon(read)) return;
  session.selected.price = CouponPrice(read);
  session.selected.couponCode = read.code;
  if (read.code.empty()) return;
  // Kept before the message: the panel may be drawn again while it is open.
  KeepCouponWithProduct(session);
  AppMessageBox(nullptr, session.mainWindow,
                "We were able to locate an upgrade/bundle coupon for you. The new discounted price of $" +
                    session.selected.price + " has been set for the selected product.",
                "Coupon Successfully Applied", MB_ICONEXCLAMATION | MB_OK);
}

void ApplyCoupon(StoreSession& session) {
  SelectedProduct& selected = session.selected;
  if (ShownProductIsBundle(session)) {
    AppMessageBox(nullptr, session.mainWindow, "Coupons or vouchers cannot be applied to bundles.",
                  "Coupon Error", MB_ICONEXCLAMATION);
    return;
  }
  const int type = AskCouponType(session);
  if (type == 0) return;
  const bool lookup = type == IDYES;
  std::string code = kLookUpCode;
  if (!lookup) {
    code = AskText(session, "Enter a Coupon",
                   "Coupon for " + selected.title +
                       "... Please enter a coupon code below and select the Submit button. If the "
                       "coupon is valid the price will be automatically adjusted.");
    if (code == "-1") return;
    if (code.empty()) {
      ShowCouponError(session, "Please enter a valid coupon code.");
      return;
    }
  }

  std::string reply;
  RequestCoupon(session, selected.productId, code, reply);
  CouponReply read = ReadCouponReply(reply, lookup);
  if (read.kind == CouponReplyKind::kFailed) {
    ShowCouponError(session, "There was an error applying the selected coupon.");
    return;
  }
  if (read.kind == CouponReplyKind::kRefused) {
    AppMessageBox(nullptr, session.mainWindow, CouponRefusalMessage(read.message), "Server Message",
                  MB_ICONEXCLAMATION);
    return;
  }
  if (!lookup) read.code = code;
  if (!UsableCoupon(read)) {
    selected.couponCode.clear();
    ShowCouponError(session, "The selected coupon has an invalid configuration. Please contact support.");
    return;
  }
  selected.price = CouponPrice(read);
  selected.couponCode = read.code;
  if (selected.couponCode.empty()) return;

  const std::string applied = ApplyToCart(session);
  if (applied.empty()) return;
  // Kept before the message: the panel may be drawn again while it is open.
  KeepCouponWithProduct(session);
  AppMessageBox(nullptr, session.mainWindow, applied, "Coupon Successfully Applied", MB_ICONEXCLAMATION);
}
