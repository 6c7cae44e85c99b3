#include "cart/checkout.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "account/account.h"
#include "account/login_dialog.h"
#include "account/purchase_records.h"
#include "app/shell.h"
#include "app/store_session.h"
#include "app/win_handles.h"
#include "cart/cart.h"
#include "net/reply_text.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "resource.h"
#include "ui/app_message_box.h"

namespace {

struct CheckoutArgs {
  StoreSession* session = nullptr;
  HWND owner = nullptr;  // owns the dialogs opened from here
  GdiBitmap logo;
};

const int kLogoWidth = 150;
const int kLogoHeight = 34;
const std::size_t kResultLength = 199;

const char kIncompleteCard[] =
    "The data you entered is incomplete. Please make sure you enter the correct information and "
    "try again.";
const char kApprovedText[] = "Your purchase has been approved! Your order number is ";
const char kReceiptText[] =
    ".\n\nA receipt has been emailed to you. This order has also been saved in your Kestrum "
    "account.\n\nWe thank you for your purchase!";

// The controls of the card road, enabled only in card mode.
const int kCardControls[] = {IDC_CHECKOUT_NUMBER_LABEL, IDC_CHECKOUT_MONTH,       IDC_CHECKOUT_YEAR,
                             IDC_CHECKOUT_NUMBER,       IDC_CHECKOUT_MONTH_LABEL, IDC_CHECKOUT_YEAR_LABEL,
                             IDC_CHECKOUT_CODE_LABEL,   IDC_CHECKOUT_CODE_HINT,   IDC_CHECKOUT_CODE,
                             IDC_CHECKOUT_PURCHASE_CARD, IDC_CHECKOUT_CARDS_ACCEPTED, IDC_CHECKOUT_NAME};

bool UsableCredentials(const StoreSession& session) {
  return session.customerEmail.size() >= kMinEmailLength &&
         session.customerPassword.size() >= kMinPasswordLength;
}

void Enable(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

void SetStatus(HWND dialog, const std::string& text) {
  SetDlgItemTextA(dialog, IDC_CHECKOUT_STATUS, text.c_str());
  UpdateWindow(GetDlgItem(dialog, IDC_CHECKOUT_STATUS));
}

// A control's text, at most maxLength characters.
std::string ItemText(HWND dialog, int id, int maxLength) {
  std::string text(static_cast<std::size_t>(maxLength) + 1, '\0');
  const int length = GetDlgItemTextA(dialog, id, &text[0], maxLength + 1);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

std::vector<std::string> CartProductIds(const StoreSession& session) {
  std::vector<std::string> ids;
  for (const CartEntry& entry : session.cart)
    if (entry.productId[0] != '\0') ids.push_back(FieldText(entry.productId));
  return ids;
}

int Approve(StoreSession& session, HWND dialog, const std::string& orderNumber) {
  ClearCart(session);
  SetStatus(dialog, kApprovedText + orderNumber);
  AppMessageBox(nullptr, dialog, kApprovedText + orderNumber + kReceiptText, "Information",
                MB_ICONINFORMATION | MB_OK);
  return session.purchaseReplyLength;
}

// A failed attempt: the dialog stays open for another one.
int Refuse(StoreSession& session, HWND dialog, const std::string& status, const std::string& text,
           const char* caption, UINT icon, int result) {
  session.checkoutStaysOpen = 1;
  SetStatus(dialog, status);
  AppMessageBox(nullptr, dialog, text, caption, icon | MB_OK);
  Enable(dialog, IDC_CHECKOUT_PURCHASE_CARD, true);
  return result;
}

// The store did not answer in a known way after the purchase was sent, so it
// may have charged the card. The account's purchases tell whether the order
// went through; only when they show that it did not is another attempt
// offered as safe.
int CheckUnknownOutcome(StoreSession& session, HWND dialog, const std::vector<std::string>& before) {
  SetStatus(dialog,
            "Status: The outcome of this purchase is unknown. Checking your Kestrum account for the "
            "order...");
  const std::vector<std::string> ordered = CartProductIds(session);
  // A check that fails keeps what was known of the account, so that the next
  // attempt compares with it.
  const int purchases = RecheckPurchases(session);
  if (purchases >= 0 && PurchasesShowOrder(before, session.purchases, ordered)) {
    session.purchaseReply = "approved|";
    session.purchaseReplyLength = static_cast<int>(session.purchaseReply.size());
    ClearCart(session);
    SetStatus(dialog, "Your purchase has been approved! It is saved in your Kestrum account.");
    AppMessageBox(nullptr, dialog,
                  "The store did not confirm this purchase, but your Kestrum account shows the order, "
                  "so your purchase is complete.\n\nA receipt has been emailed to you.\n\nWe thank "
                  "you for your purchase!",
                  "Information", MB_ICONINFORMATION | MB_OK);
    return session.purchaseReplyLength;
  }
  if (purchases >= 0) {
    const char text[] =
        "There was an unspecified error with this transaction, and your Kestrum account shows no "
        "order from it. You can try again, or contact support.";
    return Refuse(session, dialog, text, text, "Purchase Error", MB_ICONERROR, 0);
  }
  return Refuse(session, dialog,
                "Status: The outcome of this purchase is unknown. Your account could not be checked.",
                "The store did not confirm this purchase, and your Kestrum account could not be "
                "checked, so your card may have been charged. Before you try again, please look for "
                "a receipt in your email or contact support.",
                "Purchase Outcome Unknown", MB_ICONWARNING, 0);
}

// The card and PayPal buttons share this check; false after its message.
bool AccountUsable(const StoreSession& session, HWND dialog) {
  if (UsableCredentials(session)) return true;
  AppMessageBox(nullptr, dialog,
                "Invalid account information selected. Please make sure you have selcted a valid "
                "Kestrum account email and password. Use the Account button to set your account "
                "information.",
                "Invalid Account Information", MB_OK);
  return false;
}

void OnInitDialog(HWND dialog, CheckoutArgs& args) {
  StoreSession& session = *args.session;
  args.owner = CentreOverParent(dialog);
  args.logo.reset(static_cast<HBITMAP>(LoadImageA(session.instance, MAKEINTRESOURCEA(IDB_CHECKOUT_BANNER),
                                                  IMAGE_BITMAP, kLogoWidth, kLogoHeight, 0)));
  session.summaryText = CartSummaryText(CartCount(session));

  const std::string subtotalShown = session.currencySymbol + session.subtotalText;
  const double total = TextToNumber(session.subtotalText) + TextToNumber(session.cartTaxText);
  session.subtotalText = "$" + AmountText(total);
  session.cartTaxText = session.currencySymbol + session.cartTaxText;

  CheckDlgButton(dialog, IDC_CHECKOUT_USE_CARD, BST_CHECKED);
  SetDlgItemTextA(dialog, IDC_CHECKOUT_SUMMARY, session.summaryText.c_str());
  SetDlgItemTextA(dialog, IDC_CHECKOUT_SUBTOTAL, subtotalShown.c_str());
  SetDlgItemTextA(dialog, IDC_CHECKOUT_TOTAL, session.subtotalText.c_str());
  SetDlgItemTextA(dialog, IDC_CHECKOUT_TAX, session.cartTaxText.c_str());
  SetDlgItemTextA(dialog, IDC_CHECKOUT_ACCOUNT, session.customerEmail.c_str());
  SetDlgItemTextA(dialog, IDC_CHECKOUT_NAME, session.customerFirstName.c_str());
  SendDlgItemMessageA(dialog, IDC_CHECKOUT_NUMBER, EM_LIMITTEXT, 16, 0);
  SendDlgItemMessageA(dialog, IDC_CHECKOUT_CODE, EM_LIMITTEXT, 4, 0);
  SetWindowTextA(dialog, "KestrumStore Secure Purchasing");
  FillExpiryCombos(dialog);
  SetPaymentMode(session, dialog, false);
  SetFocus(GetDlgItem(dialog, IDC_CHECKOUT_NUMBER));
}

void OnPurchase(StoreSession& session, HWND dialog, bool viaPayPal) {
  if (!AccountUsable(session, dialog)) return;
  if (!viaPayPal && ValidateCardForm(session, dialog) != kCardFormComplete) return;
  session.purchaseReplyLength = SubmitPurchase(session, dialog, viaPayPal);
  if (session.checkoutStaysOpen == 0) EndDialog(dialog, 0);
}

void OnPaymentRadio(StoreSession& session, HWND dialog, int id) {
  if (IsDlgButtonChecked(dialog, id) != BST_CHECKED) return;
  const bool payPal = id == IDC_CHECKOUT_USE_PAYPAL;
  SetPaymentMode(session, dialog, payPal);
  SetFocus(GetDlgItem(dialog, payPal ? IDC_CHECKOUT_PAYPAL_LOGIN : IDC_CHECKOUT_NUMBER));
}

bool OnCommand(StoreSession& session, HWND dialog, int id) {
  switch (id) {
    case IDC_CHECKOUT_USE_CARD:
    case IDC_CHECKOUT_USE_PAYPAL:
      OnPaymentRadio(session, dialog, id);
      return true;
    case IDC_CHECKOUT_PURCHASE_CARD:
      OnPurchase(session, dialog, false);
      return true;
    case IDC_CHECKOUT_PAYPAL_LOGIN:
      StartPayPalSession(session, dialog);
      return true;
    case IDC_CHECKOUT_PAYPAL_COMPLETE:
      OnPurchase(session, dialog, true);
      return true;
    case IDC_CHECKOUT_CANCEL:
      session.checkoutStaysOpen = 2;
      session.payPalSession.clear();
      EndDialog(dialog, 0);
      return true;
    case IDCANCEL:
      session.payPalSession.clear();
      EndDialog(dialog, 0);
      return true;
    default:
      return false;
  }
}

// The owner-drawn logo control paints the banner, black being transparent.
bool OnDrawItem(const CheckoutArgs& args, const DRAWITEMSTRUCT& item) {
  if (item.CtlID != IDC_CHECKOUT_LOGO) return false;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  if (!args.logo) return true;
  MemoryDc source(CreateCompatibleDC(item.hDC));
  if (!source) return true;
  const HGDIOBJ previous = SelectObject(source.get(), args.logo.get());
  TransparentBlt(item.hDC, item.rcItem.left, item.rcItem.top, kLogoWidth, kLogoHeight, source.get(), 0, 0,
                 kLogoWidth, kLogoHeight, RGB(0, 0, 0));
  SelectObject(source.get(), previous);
  return true;
}

// The card number and code are overwritten in their edits before the
// controls go, so that their memory does not keep them.
void WipeCardEdits(HWND dialog) {
  for (const int id : {IDC_CHECKOUT_NUMBER, IDC_CHECKOUT_CODE}) {
    std::string text = ItemText(dialog, id, 31);
    SetDlgItemTextA(dialog, id, std::string(text.size(), '0').c_str());
    SetDlgItemTextA(dialog, id, "");
    WipeText(text);
  }
}

}  // namespace

void BuildProductList(StoreSession& session) {
  session.purchaseReply.clear();
  session.summaryText.clear();
  session.subtotalText.clear();
  session.cartTotal = 0;
  session.checkoutStaysOpen = 0;
  session.purchaseReplyLength = 0;
  session.purchaseRequestSent = false;
  session.productList = "&productlist=";
  bool listed = false;
  for (const CartEntry& entry : session.cart) {
    if (entry.productId[0] == '\0') continue;
    session.productList += ProductListRecord(entry);
    listed = true;
  }
  // The totals go with the list: the cart's as it is now, the tax too, also
  // when an account update changed it after the cart dialog showed its totals.
  const CartTotals totals = SumCart(session.cart);
  session.cartTotal = totals.total;
  if (listed) session.subtotalText = AmountText(totals.total);
  session.cartTaxText = AmountText(totals.taxSum);
}

int RunCheckout(StoreSession& session, std::string& result) {
  result.clear();
  session.purchaseReplyLength = 0;
  if (!session.storeReady) return 0;
  if (!session.cartHasItems) return -1;
  const HWND owner = session.mainWindow;
  if (!UsableCredentials(session)) {
    session.loginDialogOpen = true;
    RunModalDialog(session.instance, IDD_LOGIN, owner, LoginDialogProc);
    session.loginDialogOpen = false;
    if (!UsableCredentials(session)) {
      AppMessageBox(nullptr, owner,
                    "The purchase screen could not be opened as the login or password data is invalid.",
                    "Error", MB_OK);
      return 0;
    }
  }
  BuildProductList(session);
  // A PayPal session belongs to one checkout: a new one starts at step 1.
  session.payPalSession.clear();
  CheckoutArgs args;
  args.session = &session;
  RunModalDialog(session.instance, IDD_CHECKOUT, owner, CheckoutDialogProc, reinterpret_cast<LPARAM>(&args));
  WipeCardData(session);
  if (session.purchaseReplyLength == -1) return -1;
  // Whatever came of it, a purchase that was sent means the store is reloaded
  // (also when a PayPal login after a failed attempt reset the dialog's state).
  if (session.checkoutStaysOpen != 0 || session.purchaseReplyLength == 0)
    return session.purchaseRequestSent ? -1 : 0;
  const std::size_t length =
      std::min({static_cast<std::size_t>(std::max(session.purchaseReplyLength, 0)), kResultLength,
                session.purchaseReply.size()});
  result = session.purchaseReply.substr(0, length);
  return session.purchaseReplyLength;
}

int ValidateCardForm(StoreSession& session, HWND dialog) {
  session.cardExpiry.clear();
  session.cardNumber = ItemText(dialog, IDC_CHECKOUT_NUMBER, 31);
  session.cardCode = ItemText(dialog, IDC_CHECKOUT_CODE, 4);
  session.cardName = ItemText(dialog, IDC_CHECKOUT_NAME, 149);
  session.cardExpiry = ItemText(dialog, IDC_CHECKOUT_MONTH, 9) + ItemText(dialog, IDC_CHECKOUT_YEAR, 9);
  CardForm card = {session.cardNumber, session.cardExpiry, session.cardCode, session.cardName};
  const CardFormCheck check = CheckCardForm(card, session.storeReady, session.cartHasItems);
  // The copies go as the session's own do: overwritten, not just freed.
  WipeText(card.number);
  WipeText(card.expiry);
  WipeText(card.code);
  switch (check) {
    case CardFormCheck::kIncomplete:
      SetStatus(dialog, kIncompleteCard);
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

PurchaseRequest PurchaseRequestOf(const StoreSession& session, bool viaPayPal) {
  PurchaseRequest request;
  request.vendorParams = session.vendorParams;
  request.versionParams = clientVersionParams;
  request.email = session.customerEmail;
  request.password = session.customerPassword;
  request.productList = session.productList;
  request.viaPayPal = viaPayPal;
  request.payPalSession = session.payPalSession;
  if (!viaPayPal) request.card = {session.cardNumber, session.cardExpiry, session.cardCode, session.cardName};
  request.giftMode = session.giftMode;
  request.taxRate = session.taxRate;
  request.totalText = session.subtotalText;
  return request;
}

int SubmitPurchase(StoreSession& session, HWND dialog, bool viaPayPal) {
  session.checkoutStaysOpen = 0;
  {
    PurchaseRequest request = PurchaseRequestOf(session, viaPayPal);
    session.requestBody = PurchaseBody(request);
    WipeText(request.card.number);
    WipeText(request.card.expiry);
    WipeText(request.card.code);
  }
  Enable(dialog, IDC_CHECKOUT_PURCHASE_CARD, false);
  SetStatus(dialog, "Status: Processing purchase transaction...");
  const std::vector<std::string> purchasesBefore = session.purchases;

  std::string reply;
  std::unique_ptr<ServerRequest> request;
  try {
    request = std::make_unique<ServerRequest>();
    request->secure = 1;
    request->SetBody(session.requestBody);
    request->SetUrl(StoreUrl(true, "/cgi-bin/k7process1.asp"));
    session.purchaseRequestSent = true;
    request->Perform();
    reply = std::move(request->response);
  } catch (const std::exception&) {
    reply.clear();
  }
  if (request) WipeText(request->body);
  request.reset();
  WipeCardData(session);
  session.purchaseReplyLength = static_cast<int>(std::min<std::size_t>(reply.size(), INT_MAX));
  session.purchaseReply = std::move(reply);
  const std::string shown = ShownReplyText(session.purchaseReply);

  switch (ReadPurchaseReply(session.purchaseReply)) {
    case PurchaseOutcome::kApproved:
      return Approve(session, dialog, ShownReplyText(OrderNumber(session.purchaseReply), kResultLength));
    case PurchaseOutcome::kError:
      return Refuse(session, dialog, shown, shown, "Purchase Error", MB_ICONERROR, -1);
    case PurchaseOutcome::kDeclined:
      return Refuse(session, dialog, shown, "Your transaction has been declined.", "Purchase Error",
                    MB_ICONERROR, -1);
    case PurchaseOutcome::kNoSerial:
      return Refuse(session, dialog, shown,
                    "Unfortunately the system is out of serial numbers or voucher codes for this "
                    "transaction. Please try again soon or notify customer service.",
                    "No Serial Numbers Available", MB_ICONERROR, -1);
    case PurchaseOutcome::kNoAnswer:
      break;
  }
  return CheckUnknownOutcome(session, dialog, purchasesBefore);
}

void SetPaymentMode(const StoreSession& session, HWND dialog, bool payPal) {
  for (const int id : kCardControls) Enable(dialog, id, !payPal);
  for (const int id : {IDC_CHECKOUT_PAYPAL_TEXT, IDC_CHECKOUT_PAYPAL_LOGIN_HINT,
                       IDC_CHECKOUT_PAYPAL_COMPLETE_HINT})
    Enable(dialog, id, payPal);
  if (!payPal) {
    Enable(dialog, IDC_CHECKOUT_PAYPAL_LOGIN, false);
    Enable(dialog, IDC_CHECKOUT_PAYPAL_COMPLETE, false);
  } else if (session.payPalSession.size() == kPayPalTokenLength) {
    Enable(dialog, IDC_CHECKOUT_PAYPAL_COMPLETE, true);
  } else {
    Enable(dialog, IDC_CHECKOUT_PAYPAL_LOGIN, true);
  }
}

void FillExpiryCombos(HWND dialog) {
  for (int month = 1; month <= 12; ++month) {
    const char text[3] = {static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '\0'};
    SendDlgItemMessageA(dialog, IDC_CHECKOUT_MONTH, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  for (const std::string& year : ExpiryYearTexts())
    SendDlgItemMessageA(dialog, IDC_CHECKOUT_YEAR, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(year.c_str()));
  SendDlgItemMessageA(dialog, IDC_CHECKOUT_MONTH, CB_SETCURSEL, 0, 0);
  SendDlgItemMessageA(dialog, IDC_CHECKOUT_YEAR, CB_SETCURSEL, 0, 0);
}

void WipeCardData(StoreSession& session) {
  WipeText(session.cardNumber);
  WipeText(session.cardExpiry);
  WipeText(session.cardCode);
  WipeText(session.cardName);
  WipeText(session.requestBody);
}

INT_PTR CALLBACK CheckoutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  auto* args = reinterpret_cast<CheckoutArgs*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (!args) return FALSE;
  StoreSession& session = *args->session;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog, *args);
      return FALSE;  // the focus is in the card number
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      return OnCommand(session, dialog, LOWORD(wParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom != IDC_CHECKOUT_TERMS || (header->code != NM_CLICK && header->code != NM_RETURN))
        return FALSE;
      ShellOpen(dialog, StoreUrl(true, "/view.asp?page=tos"));
      return TRUE;
    }
    case WM_DRAWITEM:
      return OnDrawItem(*args, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
    case WM_DESTROY:
      WipeCardEdits(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}
