// "1. Login to PayPal": the store opens a PayPal payment for the cart's total
// and the browser takes the customer to the store's PayPal page, where the
// payment is approved. "2. Complete PayPal Purchase" is SubmitPurchase.
#include "base/app_message_box.h"
#include "base/shell.h"
#include "cart/checkout.h"
#include "net/reply_text.h"
#include "net/store_address.h"
#include "net/store_exchange.h"
#include "resource.h"

namespace {

// Opens the store's PayPal page for the session and says where it is. With no
// browser to open it, the customer opens it by hand: the message gives the
// address (its Ctrl+C copies it).
void ShowPayPalPage(HWND dialog, const std::string& token) {
  // The token goes into the address encoded, whatever the store sent.
  const std::string page = StoreUrl(true, "/k7paypal1.asp?session=" + FormEncode(token));
  if (ShellOpen(dialog, page)) {
    SetCheckoutStatus(dialog, "Status: The PayPal page was opened in your web browser:\r\n" + page);
    return;
  }
  SetCheckoutStatus(dialog,
                    "Status: Your web browser could not be opened. Open the PayPal page by hand:\r\n" + page);
  AppMessageBox(nullptr, dialog,
                "Your web browser could not be opened on the PayPal page. To log in to PayPal, open this "
                "address in your web browser:\r\n\r\n" +
                    page +
                    "\r\n\r\nAfter you approved the payment there, press \"2. Complete PayPal Purchase\".",
                "PayPal", MB_ICONEXCLAMATION | MB_OK);
}

}  // namespace

int StartPayPalSession(const VendorState& vendor, const AccountState& account, CheckoutState& checkout,
                       HWND dialog) {
  checkout.checkoutStaysOpen = 0;
  checkout.requestBody = PayPalBody(PurchaseRequestOf(vendor, account, checkout, true));
  const HWND loginButton = GetDlgItem(dialog, IDC_CHECKOUT_PAYPAL_LOGIN);
  EnableWindow(loginButton, FALSE);
  checkout.payPalSession.clear();

  StoreReply exchange = ExchangeWithStore(StoreScheme::kSecurePost, "/k7paypal1.asp", checkout.requestBody);
  const bool exchanged = exchange.Done();
  checkout.purchaseReply = std::move(exchange.text);
  if (!exchanged) {
    checkout.purchaseReply.clear();
    AppMessageBox(nullptr, dialog,
                  "There was an error in the PayPal function call. Please contact support if you keep "
                  "getting this error.",
                  "Error", MB_OK);
    EnableWindow(loginButton, TRUE);
    return -1;
  }

  std::string token;
  switch (ReadPayPalReply(checkout.purchaseReply, &token)) {
    case PayPalReply::kSession:
      checkout.payPalSession = token;
      EnableWindow(GetDlgItem(dialog, IDC_CHECKOUT_PAYPAL_COMPLETE), TRUE);
      ShowPayPalPage(dialog, token);
      return 1;
    case PayPalReply::kRefused:
      AppMessageBox(nullptr, dialog, ShownReplyText(checkout.purchaseReply), "Error", MB_OK);
      break;
    case PayPalReply::kUndefined:
      AppMessageBox(nullptr, dialog,
                    "There was a undefined error trying to initialize a PayPal session. Please try "
                    "again shortly or contact support.",
                    "Error", MB_OK);
      break;
  }
  EnableWindow(loginButton, TRUE);
  return 0;
}
