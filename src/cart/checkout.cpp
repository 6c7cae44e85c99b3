/*
 * Runs the checkout dialog and the purchase it sends. RunCheckout checks the store, the cart and
 * the credentials, lets BuildProductList take owned products out and build the product list and
 * totals, then runs the modal dialog, whose procedure hands each click to a handler. A purchase
 * goes OnPurchase, ValidateCardForm, then SubmitPurchase, which moves the card texts into the
 * request body, sends it and reads the reply. A reply that settles nothing marks the outcome
 * unknown, and the account's purchases are checked before anything is sent again. CheckoutState
 * carries purchaseReplyLength, checkoutStaysOpen and purchaseRequestSent back to RunCheckout.
 */
#include "cart/checkout.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "account/account.h"
#include "account/login_dialog.h"
#include "account/purchase_records.h"
#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/shell.h"
#include "base/win_handles.h"
#include "cart/cart.h"
#include "net/reply_text.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "net/store_exchange.h"
#include "resource.h"

namespace {

// What the checkout dialog works on: the live account (a recheck of the
// purchases), cart (emptied by a purchase) and checkout.
struct CheckoutDialogArgs {
  // Used to load the banner bitmap in OnInitDialog.
  HINSTANCE instance = nullptr;
  const VendorState* vendor = nullptr;
  // Not const: RecheckPurchases updates the account's purchases while the outcome of a purchase is
  // unknown.
  AccountState* account = nullptr;
  CartContents* contents = nullptr;
  CheckoutState* checkout = nullptr;
  HWND owner = nullptr;  // owns the dialogs opened from here
  // Loaded in OnInitDialog and painted by OnDrawItem; args is a local of RunCheckout, so the
  // bitmap lives until the modal dialog returns.
  GdiBitmap logo;
};

// LoadImageA loads the banner at this size and TransparentBlt copies the same size, so both must
// change together.
const int kLogoWidth = 150;
const int kLogoHeight = 34;
// Caps both the result text RunCheckout hands back and the order number shown on approval.
const std::size_t kResultLength = 199;

// Shown both in the status line and in the message box.
const char kIncompleteCard[] =
    "The data you entered is incomplete. Please make sure you enter the correct information and "
    "try again.";
const char kApprovedText[] = "Your purchase has been approved! Your order number is ";
const char kReceiptText[] =
    ".\n\nA receipt has been emailed to you. This order has also been saved in your Kestrum "
    "account.\n\nWe thank you for your purchase!";

// The controls of the card road, enabled only in card mode.
const int kCardControls[] = {IDC_CHECKOUT_NUMBER_LABEL,  IDC_CHECKOUT_MONTH,          IDC_CHECKOUT_YEAR,
                             IDC_CHECKOUT_NUMBER,        IDC_CHECKOUT_MONTH_LABEL,    IDC_CHECKOUT_YEAR_LABEL,
                             IDC_CHECKOUT_CODE_LABEL,    IDC_CHECKOUT_CODE_HINT,      IDC_CHECKOUT_CODE,
                             IDC_CHECKOUT_PURCHASE_CARD, IDC_CHECKOUT_CARDS_ACCEPTED, IDC_CHECKOUT_NAME};

// Shared by RunCheckout before the dialog opens and by AccountUsable on every purchase click.
bool UsableCredentials(const AccountState& account) {
  return account.customerEmail.size() >= kMinEmailLength &&
         account.customerPassword.size() >= kMinPasswordLength;
}

// Ids of the occupied slots in slot order; recorded as the unknown order so that the account's
// purchases can later be matched against it.
std::vector<std::string> CartProductIds(const CartContents& contents) {
  std::vector<std::string> ids;
  for (const CartEntry& entry : contents.cart)
    if (entry.productId[0] != '\0') ids.push_back(FieldText(entry.productId));
  return ids;
}

// The cart is cleared before the message box, so the approval stands whatever the customer does
// with the box.
int Approve(CartContents& contents, const CheckoutState& checkout, HWND dialog,
            const std::string& orderNumber) {
  ClearCart(contents);
  SetCheckoutStatus(dialog, kApprovedText + orderNumber);
  AppMessageBox(nullptr, dialog, kApprovedText + orderNumber + kReceiptText, "Information",
                MB_ICONINFORMATION | MB_OK);
  // SubmitPurchase set this length from the store's reply before calling here; checkoutStaysOpen
  // is still 0, so OnPurchase ends the dialog and RunCheckout returns the reply.
  return checkout.purchaseReplyLength;
}

// A failed attempt: the dialog stays open for another one.
int Refuse(CheckoutState& checkout, HWND dialog, const std::string& status, const std::string& text,
           const char* caption, UINT icon, int result) {
  checkout.checkoutStaysOpen = 1;
  SetCheckoutStatus(dialog, status);
  AppMessageBox(nullptr, dialog, text, caption, icon | MB_OK);
  EnableControl(dialog, IDC_CHECKOUT_PURCHASE_CARD, true);
  return result;
}

// The order whose outcome is unknown, looked for in the account's purchases.
// Whatever the account shows settles the outcome; a check that fails keeps
// what was known of the account, and the outcome open.
enum class OrderCheck { kFailed, kNone, kPart, kWhole };
// outcomeUnknown is cleared only after the recheck succeeds, so on kFailed it stays true and the
// next purchase click checks again before sending.
OrderCheck LookForUnknownOrder(const VendorState& vendor, AccountState& account, CheckoutState& checkout,
                               HWND dialog) {
  SetCheckoutStatus(dialog,
            "Status: The outcome of this purchase is unknown. Checking your Kestrum account for the "
            "order...");
  // A recheck that fails leaves both the account's purchases and the unknown order's record
  // untouched.
  if (RecheckPurchases(vendor, account) < 0) return OrderCheck::kFailed;
  checkout.outcomeUnknown = false;
  // Compares the purchases taken before the unknown send with the ones now shown, for the recorded
  // product ids and gift mode.
  switch (FindOrderInPurchases(checkout.purchasesBeforeUnknown, account.purchases, checkout.unknownOrder,
                               checkout.unknownOrderGift)) {
    case OrderInPurchases::kWhole:
      return OrderCheck::kWhole;
    case OrderInPurchases::kPart:
      return OrderCheck::kPart;
    case OrderInPurchases::kNone:
      break;
  }
  return OrderCheck::kNone;
}

// The account shows the order: the purchase is done, as if approved.
int ApproveFoundOrder(CartContents& contents, CheckoutState& checkout, HWND dialog) {
  // A reply text is made up so RunCheckout treats this as an approval: the length is 9,
  // checkoutStaysOpen is 0, and RunCheckout returns 9 with result "approved|".
  checkout.purchaseReply = "approved|";
  checkout.purchaseReplyLength = static_cast<int>(checkout.purchaseReply.size());
  checkout.checkoutStaysOpen = 0;
  ClearCart(contents);
  SetCheckoutStatus(dialog, "Your purchase has been approved! It is saved in your Kestrum account.");
  AppMessageBox(nullptr, dialog,
                "The store did not confirm this purchase, but your Kestrum account shows the order, "
                "so your purchase is complete.\n\nA receipt has been emailed to you.\n\nWe thank "
                "you for your purchase!",
                "Information", MB_ICONINFORMATION | MB_OK);
  return checkout.purchaseReplyLength;
}

// The account shows part of the order: the checkout ends, and the reload
// that follows takes what is now owned out of the cart and says so.
int EndWithPartOfOrder(CheckoutState& checkout, HWND dialog) {
  // checkoutStaysOpen 1 together with purchaseRequestSent makes RunCheckout return -1, the value
  // that leads to the reload the comment above relies on.
  checkout.checkoutStaysOpen = 1;
  checkout.purchaseRequestSent = true;
  const char text[] =
      "The store did not confirm this purchase, and your Kestrum account shows only part of the order. "
      "The products it shows are in your library; the others stay in your cart for another checkout.";
  SetCheckoutStatus(dialog, text);
  AppMessageBox(nullptr, dialog, text, "Purchase Outcome Unknown", MB_ICONWARNING | MB_OK);
  // The dialog is ended here; OnPurchase then sees checkoutStaysOpen 1 and does not end it again.
  EndDialog(dialog, 0);
  return 0;
}

// The store did not answer in a known way after the purchase was sent, so it
// may have charged the card. The account's purchases tell whether the order
// went through; until they do, nothing is sent again.
int CheckUnknownOutcome(const VendorState& vendor, AccountState& account, CartContents& contents,
                        CheckoutState& checkout, HWND dialog) {
  // Called only from SubmitPurchase, after the unknown order has been recorded.
  switch (LookForUnknownOrder(vendor, account, checkout, dialog)) {
    case OrderCheck::kWhole:
      return ApproveFoundOrder(contents, checkout, dialog);
    case OrderCheck::kPart:
      return EndWithPartOfOrder(checkout, dialog);
    case OrderCheck::kNone: {
      const char text[] =
          "There was an unspecified error with this transaction, and your Kestrum account shows no "
          "order from it. You can try again, or contact support.";
      // outcomeUnknown is already false here, so the next purchase click sends without another
      // recheck.
      return Refuse(checkout, dialog, text, text, "Purchase Error", MB_ICONERROR, 0);
    }
    case OrderCheck::kFailed:
      break;
  }
  // outcomeUnknown stays true, so the next purchase click goes through CheckBeforeSendingAgain
  // before anything is sent.
  return Refuse(checkout, dialog,
                "Status: The outcome of this purchase is unknown. Your account could not be checked.",
                "The store did not confirm this purchase, and your Kestrum account could not be "
                "checked, so your card may have been charged. Before you try again, please look for "
                "a receipt in your email or contact support.",
                "Purchase Outcome Unknown", MB_ICONWARNING, 0);
}

// Before a purchase is sent again after an unknown outcome: true when the
// account shows no order from it, so that it may be sent.
bool CheckBeforeSendingAgain(const VendorState& vendor, AccountState& account, CartContents& contents,
                             CheckoutState& checkout, HWND dialog) {
  // Called from OnPurchase only while outcomeUnknown is true, before the card form is read.
  switch (LookForUnknownOrder(vendor, account, checkout, dialog)) {
    case OrderCheck::kNone:
      return true;
    case OrderCheck::kWhole:
      // ApproveFoundOrder leaves checkoutStaysOpen at 0, but OnPurchase returns early on false, so
      // the dialog has to be ended here.
      ApproveFoundOrder(contents, checkout, dialog);
      EndDialog(dialog, 0);
      return false;
    case OrderCheck::kPart:
      // EndWithPartOfOrder ends the dialog itself.
      EndWithPartOfOrder(checkout, dialog);
      return false;
    case OrderCheck::kFailed:
      break;
  }
  // Nothing is sent, and outcomeUnknown stays true for the next click.
  Refuse(checkout, dialog, "Status: The outcome of the last purchase is still unknown. Nothing was sent.",
         "The outcome of your last purchase is still unknown: your Kestrum account could not be "
         "checked, so nothing was sent, and your card was not charged again. Please try again "
         "shortly, or contact support.",
         "Purchase Outcome Unknown", MB_ICONWARNING, checkout.purchaseReplyLength);
  return false;
}

// The card and PayPal buttons share this check; false after its message.
bool AccountUsable(const AccountState& account, HWND dialog) {
  // On false, the caller returns without sending anything.
  if (UsableCredentials(account)) return true;
  AppMessageBox(nullptr, dialog,
                "Invalid account information selected. Please make sure you have selcted a valid "
                "Kestrum account email and password. Use the Account button to set your account "
                "information.",
                "Invalid Account Information", MB_OK);
  return false;
}

// The texts are rewritten for display. With a subtotal of "10.00" and a tax of "0.80", the
// subtotal shows the currency symbol and "10.00", subtotalText becomes "$10.80" and the tax shows
// the symbol and "0.80". After this, subtotalText is the total that PurchaseRequestOf sends.
void OnInitDialog(HWND dialog, CheckoutDialogArgs& args) {
  const VendorState& vendor = *args.vendor;
  const AccountState& account = *args.account;
  CartContents& contents = *args.contents;
  CheckoutState& checkout = *args.checkout;
  args.owner = CentreOverParent(dialog);
  args.logo.reset(static_cast<HBITMAP>(LoadImageA(args.instance, MAKEINTRESOURCEA(IDB_CHECKOUT_BANNER),
                                                  IMAGE_BITMAP, kLogoWidth, kLogoHeight, 0)));
  // The count comes from the cart as BuildProductList left it, after the owned products are gone.
  checkout.summaryText = CartSummaryText(CartCount(vendor, contents));

  // The subtotal is taken before subtotalText is overwritten with the total.
  const std::string subtotalShown = vendor.currencySymbol + checkout.subtotalText;
  // The sum is taken before the currency symbol is put in front of cartTaxText.
  const double total = TextToNumber(checkout.subtotalText) + TextToNumber(contents.cartTaxText);
  checkout.subtotalText = "$" + AmountText(total);
  contents.cartTaxText = vendor.currencySymbol + contents.cartTaxText;

  // The card radio starts checked, to match SetPaymentMode(false) below.
  CheckDlgButton(dialog, IDC_CHECKOUT_USE_CARD, BST_CHECKED);
  SetControlText(dialog, IDC_CHECKOUT_SUMMARY, checkout.summaryText);
  SetControlText(dialog, IDC_CHECKOUT_SUBTOTAL, subtotalShown);
  SetControlText(dialog, IDC_CHECKOUT_TOTAL, checkout.subtotalText);
  SetControlText(dialog, IDC_CHECKOUT_TAX, contents.cartTaxText);
  SetControlText(dialog, IDC_CHECKOUT_ACCOUNT, account.customerEmail);
  SetControlText(dialog, IDC_CHECKOUT_NAME, account.customerFirstName);
  // The edits take at most 16 digits and a 4-character code; ValidateCardForm reads them back with
  // room to spare.
  SendDlgItemMessageA(dialog, IDC_CHECKOUT_NUMBER, EM_LIMITTEXT, 16, 0);
  SendDlgItemMessageA(dialog, IDC_CHECKOUT_CODE, EM_LIMITTEXT, 4, 0);
  SetWindowTextA(dialog, "KestrumStore Secure Purchasing");
  FillExpiryCombos(dialog);
  SetPaymentMode(checkout, dialog, false);
  // The focus is set here, and WM_INITDIALOG returns FALSE so that the dialog manager does not
  // move it.
  SetFocus(GetDlgItem(dialog, IDC_CHECKOUT_NUMBER));
}

// The order of checks matters: credentials first, then a recheck of any unknown outcome before a
// second purchase can be sent, then the card form, then the send.
void OnPurchase(CheckoutDialogArgs& args, HWND dialog, bool viaPayPal) {
  CheckoutState& checkout = *args.checkout;
  if (!AccountUsable(*args.account, dialog)) return;
  if (checkout.outcomeUnknown &&
      !CheckBeforeSendingAgain(*args.vendor, *args.account, *args.contents, checkout, dialog))
    return;
  // The PayPal road skips the card form; its session goes into the request instead.
  if (!viaPayPal && ValidateCardForm(*args.vendor, *args.contents, checkout, dialog) != kCardFormComplete)
    return;
  checkout.purchaseReplyLength =
      SubmitPurchase(*args.vendor, *args.account, *args.contents, checkout, dialog, viaPayPal);
  // Only an approval, whether from the reply or found in the account, leaves checkoutStaysOpen at
  // 0. Refuse sets it to 1, and so does EndWithPartOfOrder, which has already ended the dialog.
  if (checkout.checkoutStaysOpen == 0) EndDialog(dialog, 0);
}

void OnPaymentRadio(const CheckoutState& checkout, HWND dialog, int id) {
  // Ignores a click that leaves the radio unchecked.
  if (IsDlgButtonChecked(dialog, id) != BST_CHECKED) return;
  const bool payPal = id == IDC_CHECKOUT_USE_PAYPAL;
  SetPaymentMode(checkout, dialog, payPal);
  SetFocus(GetDlgItem(dialog, payPal ? IDC_CHECKOUT_PAYPAL_LOGIN : IDC_CHECKOUT_NUMBER));
}

// True when the click was handled, which becomes the dialog procedure's TRUE.
bool OnCommand(CheckoutDialogArgs& args, HWND dialog, int id) {
  CheckoutState& checkout = *args.checkout;
  switch (id) {
    case IDC_CHECKOUT_USE_CARD:
    case IDC_CHECKOUT_USE_PAYPAL:
      OnPaymentRadio(checkout, dialog, id);
      return true;
    case IDC_CHECKOUT_PURCHASE_CARD:
      OnPurchase(args, dialog, false);
      return true;
    case IDC_CHECKOUT_PAYPAL_LOGIN:
      StartPayPalSession(*args.vendor, *args.account, checkout, dialog);
      return true;
    case IDC_CHECKOUT_PAYPAL_COMPLETE:
      OnPurchase(args, dialog, true);
      return true;
    case IDC_CHECKOUT_CANCEL:
      // 2 sends RunCheckout down its non-zero branch: -1 if a request was sent in this dialog, 0
      // if not. IDCANCEL below leaves checkoutStaysOpen as the last attempt set it.
      checkout.checkoutStaysOpen = 2;
      // Both ways out drop the PayPal session, so a later checkout starts its login again.
      checkout.payPalSession.clear();
      EndDialog(dialog, 0);
      return true;
    case IDCANCEL:
      checkout.payPalSession.clear();
      EndDialog(dialog, 0);
      return true;
    default:
      return false;
  }
}

// The owner-drawn logo control paints the banner, black being transparent.
bool OnDrawItem(const CheckoutDialogArgs& args, const DRAWITEMSTRUCT& item) {
  if (item.CtlID != IDC_CHECKOUT_LOGO) return false;
  // The face colour is painted first, so a missing bitmap or memory DC still leaves a plain
  // control.
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  if (!args.logo) return true;
  MemoryDc source(CreateCompatibleDC(item.hDC));
  if (!source) return true;
  const SelectedObject logo(source.get(), args.logo.get());
  // Black pixels of the banner let the face colour show through.
  TransparentBlt(item.hDC, item.rcItem.left, item.rcItem.top, kLogoWidth, kLogoHeight, source.get(), 0, 0,
                 kLogoWidth, kLogoHeight, RGB(0, 0, 0));
  return true;
}

// The card number and code are overwritten in their edits before the
// controls go, so that their memory does not keep them.
void WipeCardEdits(HWND dialog) {
  for (const int id : {IDC_CHECKOUT_NUMBER, IDC_CHECKOUT_CODE}) {
    std::string text = ControlText(dialog, id, 31);
    // The edit's buffer is first overwritten with as many zeros as it held, then emptied, and the
    // local copy is wiped too.
    SetControlText(dialog, id, std::string(text.size(), '0'));
    SetControlText(dialog, id, "");
    WipeText(text);
  }
}

}  // namespace

// UpdateWindow repaints the status at once, because SubmitPurchase then waits on the store
// exchange inside the same click handler, with no messages handled in between.
void SetCheckoutStatus(HWND dialog, const std::string& text) {
  SetControlText(dialog, IDC_CHECKOUT_STATUS, text);
  UpdateWindow(GetDlgItem(dialog, IDC_CHECKOUT_STATUS));
}

// Resets the checkout's results for a new checkout, then lists every occupied slot. With no
// occupied slot, subtotalText stays empty while the totals are still written. The removal is
// returned so the caller can report it.
OwnedRemoval BuildProductList(const AccountState& account, CartContents& contents, CheckoutState& checkout) {
  // What the account owns is never bought again: it leaves the cart first.
  const OwnedRemoval removal = RemoveOwnedFromCart(account, contents);
  checkout.purchaseReply.clear();
  checkout.summaryText.clear();
  checkout.subtotalText.clear();
  contents.cartTotal = 0;
  checkout.checkoutStaysOpen = 0;
  checkout.purchaseReplyLength = 0;
  checkout.purchaseRequestSent = false;
  // Each occupied slot appends its ProductListRecord after this prefix.
  checkout.productList = "&productlist=";
  bool listed = false;
  for (const CartEntry& entry : contents.cart) {
    if (entry.productId[0] == '\0') continue;
    checkout.productList += ProductListRecord(entry);
    listed = true;
  }
  // The totals go with the list: the cart's as it is now, the tax too, also
  // when an account update changed it after the cart dialog showed its totals.
  const CartTotals totals = SumCart(contents.cart);
  contents.cartTotal = totals.total;
  // A plain amount with no currency symbol; OnInitDialog adds the symbol when it shows it.
  if (listed) checkout.subtotalText = AmountText(totals.total);
  contents.cartTaxText = AmountText(totals.taxSum);
  return removal;
}

// Returns 0 when the store is not ready, no usable login was given, or the checkout was left with
// nothing sent. Returns -1 when the cart has no items, the account changed, the store refused the
// purchase, or any request was sent without an approval. Returns the reply length, with result
// set, on approval.
int RunCheckout(const AppWindow& app, const VendorState& vendor, AccountState& account,
                CartContents& contents, CheckoutState& checkout, std::string& result) {
  result.clear();
  checkout.purchaseReplyLength = 0;
  if (!vendor.storeReady) return 0;
  if (!contents.cartHasItems) return -1;
  const HWND owner = app.mainWindow;
  // The login dialog is offered once; credentials still unusable after it end the checkout.
  if (!UsableCredentials(account)) {
    RunLoginDialog(app, owner, vendor, account);
    if (!UsableCredentials(account)) {
      AppMessageBox(nullptr, owner,
                    "The purchase screen could not be opened as the login or password data is invalid.",
                    "Error", MB_OK);
      return 0;
    }
  }
  // The Login dialog (or one elsewhere) brought another account: nothing of
  // the previous one's cart is bought with it.
  if (CartFollowsAccount(account, contents)) {
    AppMessageBox(nullptr, owner,
                  "You are now logged in to another Kestrum account. The cart held products chosen for "
                  "the previous account and has been emptied: please choose them again.",
                  "Cart Emptied", MB_ICONEXCLAMATION | MB_OK);
    return -1;
  }
  const OwnedRemoval removal = BuildProductList(account, contents, checkout);
  if (removal.Any()) {
    RefreshCheckoutButton(owner, vendor, contents);
    TellOwnedLeftCart(owner, removal);
    // If the removal emptied the cart, no checkout dialog opens.
    if (CartCount(vendor, contents) == 0) return 0;
  }
  // A PayPal session belongs to one checkout: a new one starts at step 1.
  checkout.payPalSession.clear();
  CheckoutDialogArgs args;
  args.instance = app.instance;
  args.vendor = &vendor;
  args.account = &account;
  args.contents = &contents;
  args.checkout = &checkout;
  // args is passed as the dialog's LPARAM and stays on this stack frame until the modal dialog
  // returns.
  RunModalDialog(app.instance, IDD_CHECKOUT, owner, CheckoutDialogProc, reinterpret_cast<LPARAM>(&args));
  // Also clears card texts that ValidateCardForm read but SubmitPurchase never took, for example
  // after a rejected form.
  WipeCardData(checkout);
  // -1 comes from Refuse after an error, decline or no-serial reply.
  if (checkout.purchaseReplyLength == -1) return -1;
  // Whatever came of it, a purchase that was sent means the store is reloaded
  // (also when a PayPal login after a failed attempt reset the dialog's state).
  if (checkout.checkoutStaysOpen != 0 || checkout.purchaseReplyLength == 0)
    return checkout.purchaseRequestSent ? -1 : 0;
  // A reply length of 500 gives 199 here; the reply's own size also caps it, so substr never goes
  // past the text.
  const std::size_t length = std::min({static_cast<std::size_t>(std::max(checkout.purchaseReplyLength, 0)),
                                       kResultLength, checkout.purchaseReply.size()});
  result = checkout.purchaseReply.substr(0, length);
  return checkout.purchaseReplyLength;
}

int ValidateCardForm(const VendorState& vendor, const CartContents& contents, CheckoutState& checkout,
                     HWND dialog) {
  // The card texts are left in checkout for SubmitPurchase, which takes them into the request.
  checkout.cardExpiry.clear();
  checkout.cardNumber = ControlText(dialog, IDC_CHECKOUT_NUMBER, 31);
  checkout.cardCode = ControlText(dialog, IDC_CHECKOUT_CODE, 4);
  checkout.cardName = ControlText(dialog, IDC_CHECKOUT_NAME, 149);
  checkout.cardExpiry =
      ControlText(dialog, IDC_CHECKOUT_MONTH, 9) + ControlText(dialog, IDC_CHECKOUT_YEAR, 9);
  CardForm card = {checkout.cardNumber, checkout.cardExpiry, checkout.cardCode, checkout.cardName};
  // The form check also takes the store and cart state.
  const CardFormCheck check = CheckCardForm(card, vendor.storeReady, contents.cartHasItems);
  // The copies go as the checkout's own do: overwritten, not just freed.
  WipeCard(card);
  switch (check) {
    case CardFormCheck::kIncomplete:
      SetCheckoutStatus(dialog, kIncompleteCard);
      AppMessageBox(nullptr, dialog, kIncompleteCard, "Incomplete Information", MB_ICONEXCLAMATION | MB_OK);
      return kCardFormRejected;
    case CardFormCheck::kNameTooShort:
      AppMessageBox(nullptr, dialog, "Your Name on Card is invalid. Please enter a longer billing name.",
                    "Error", MB_OK);
      return kCardFormRejected;
    case CardFormCheck::kComplete:
      break;
  }
  return kCardFormComplete;
}

PurchaseRequest PurchaseRequestOf(const VendorState& vendor, const AccountState& account,
                                  const CheckoutState& checkout, bool viaPayPal) {
  PurchaseRequest request;
  request.vendorParams = vendor.vendorParams;
  request.versionParams = clientVersionParams;
  request.email = account.customerEmail;
  request.password = account.customerPassword;
  request.productList = checkout.productList;
  request.viaPayPal = viaPayPal;
  request.payPalSession = checkout.payPalSession;
  request.giftMode = account.giftMode;
  request.taxRate = account.taxRate;
  request.totalText = checkout.subtotalText;
  return request;
}

// checkoutStaysOpen is reset first, so only a Refuse or a partial order afterwards keeps the
// dialog from closing in OnPurchase.
int SubmitPurchase(const VendorState& vendor, AccountState& account, CartContents& contents,
                   CheckoutState& checkout, HWND dialog, bool viaPayPal) {
  checkout.checkoutStaysOpen = 0;
  {
    PurchaseRequest request = PurchaseRequestOf(vendor, account, checkout, viaPayPal);
    // The card's own buffers are lent to the request, not copied.
    if (!viaPayPal) {
      // swap moves the card texts into the request and leaves the request's empty strings in
      // checkout, so WipeCard below overwrites the only copy.
      request.card.number.swap(checkout.cardNumber);
      request.card.expiry.swap(checkout.cardExpiry);
      request.card.code.swap(checkout.cardCode);
      request.card.name.swap(checkout.cardName);
    }
    // The previous body is wiped before the swap, which leaves that wiped text in the local body.
    WipeText(checkout.requestBody);
    std::string body = PurchaseBody(request);
    checkout.requestBody.swap(body);
    WipeCard(request.card);
  }
  // The purchase button stays disabled until a Refuse enables it again.
  EnableControl(dialog, IDC_CHECKOUT_PURCHASE_CARD, false);
  SetCheckoutStatus(dialog, "Status: Processing purchase transaction...");
  // The purchases as they were before sending; kept only if the outcome turns out unknown.
  const std::vector<std::string> purchasesBefore = account.purchases;

  // The body is sent from requestBody itself, so the card details are in no
  // other copy and WipeCardData below overwrites them.
  checkout.purchaseRequestSent = true;
  // The exchange runs synchronously, so the dialog does not handle messages until it returns.
  StoreReply exchange =
      ExchangeWithStore(StoreScheme::kSecurePost, "/cgi-bin/k7process1.asp", checkout.requestBody);
  std::string reply = std::move(exchange.text);
  // The body is wiped right after the exchange, whatever the store replied.
  WipeCardData(checkout);
  // Clamped so that a reply longer than INT_MAX cannot turn negative as an int.
  checkout.purchaseReplyLength = static_cast<int>(std::min<std::size_t>(reply.size(), INT_MAX));
  checkout.purchaseReply = std::move(reply);
  // The shown form of the reply serves as both the status and the message for an error.
  const std::string shown = ShownReplyText(checkout.purchaseReply);

  switch (ReadPurchaseReply(checkout.purchaseReply)) {
    case PurchaseOutcome::kApproved:
      return Approve(contents, checkout, dialog,
                     ShownReplyText(OrderNumber(checkout.purchaseReply), kResultLength));
    case PurchaseOutcome::kError:
      return Refuse(checkout, dialog, shown, shown, "Purchase Error", MB_ICONERROR, -1);
    case PurchaseOutcome::kDeclined:
      return Refuse(checkout, dialog, shown, "Your transaction has been declined.", "Purchase Error",
                    MB_ICONERROR, -1);
    case PurchaseOutcome::kNoSerial:
      return Refuse(checkout, dialog, shown,
                    "Unfortunately the system is out of serial numbers or voucher codes for this "
                    "transaction. Please try again soon or notify customer service.",
                    "No Serial Numbers Available", MB_ICONERROR, -1);
    case PurchaseOutcome::kNoAnswer:
      break;
  }
  // The cart still holds what was listed, since only an approval clears it, so its ids describe
  // the order that may have gone through.
  checkout.outcomeUnknown = true;
  checkout.purchasesBeforeUnknown = purchasesBefore;
  checkout.unknownOrder = CartProductIds(contents);
  checkout.unknownOrderGift = account.giftMode;
  return CheckUnknownOutcome(vendor, account, contents, checkout, dialog);
}

// In card mode both PayPal buttons are disabled. In PayPal mode, Complete is enabled when the
// session has the full token length, and Login otherwise.
void SetPaymentMode(const CheckoutState& checkout, HWND dialog, bool payPal) {
  for (const int id : kCardControls) EnableControl(dialog, id, !payPal);
  EnableControls(
      dialog, {IDC_CHECKOUT_PAYPAL_TEXT, IDC_CHECKOUT_PAYPAL_LOGIN_HINT, IDC_CHECKOUT_PAYPAL_COMPLETE_HINT},
      payPal);
  if (!payPal) {
    EnableControl(dialog, IDC_CHECKOUT_PAYPAL_LOGIN, false);
    EnableControl(dialog, IDC_CHECKOUT_PAYPAL_COMPLETE, false);
  } else if (checkout.payPalSession.size() == kPayPalTokenLength) {
    EnableControl(dialog, IDC_CHECKOUT_PAYPAL_COMPLETE, true);
  } else {
    EnableControl(dialog, IDC_CHECKOUT_PAYPAL_LOGIN, true);
  }
}

void FillExpiryCombos(HWND dialog) {
  for (int month = 1; month <= 12; ++month) {
    // Two digits per month: month 9 gives "09", month 12 gives "12".
    const char text[3] = {static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '\0'};
    SendDlgItemMessageA(dialog, IDC_CHECKOUT_MONTH, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  for (const std::string& year : ExpiryYearTexts())
    SendDlgItemMessageA(dialog, IDC_CHECKOUT_YEAR, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(year.c_str()));
  // The first month and the first year start selected, so the expiry is never empty.
  SendDlgItemMessageA(dialog, IDC_CHECKOUT_MONTH, CB_SETCURSEL, 0, 0);
  SendDlgItemMessageA(dialog, IDC_CHECKOUT_YEAR, CB_SETCURSEL, 0, 0);
}

// Each field is overwritten through WipeText before it is reused or the checkout ends.
void WipeCardData(CheckoutState& checkout) {
  WipeText(checkout.cardNumber);
  WipeText(checkout.cardExpiry);
  WipeText(checkout.cardCode);
  WipeText(checkout.cardName);
  WipeText(checkout.requestBody);
}

INT_PTR CALLBACK CheckoutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // args comes in as the LPARAM of WM_INITDIALOG; a message that arrives before it finds no
  // pointer and returns FALSE.
  if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  auto* args = reinterpret_cast<CheckoutDialogArgs*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (!args) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog, *args);
      return FALSE;  // the focus is in the card number
    case WM_COMMAND:
      // Only button clicks are handled; other notifications go to the default handling.
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      return OnCommand(*args, dialog, LOWORD(wParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      // The terms link opens the store's terms page on a click or on Enter.
      if (header->idFrom != IDC_CHECKOUT_TERMS || (header->code != NM_CLICK && header->code != NM_RETURN))
        return FALSE;
      ShellOpen(dialog, StoreUrl(true, "/view.asp?page=tos"));
      return TRUE;
    }
    case WM_DRAWITEM:
      return OnDrawItem(*args, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
    case WM_DESTROY:
      // The card edits are wiped while the controls still exist.
      WipeCardEdits(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}
