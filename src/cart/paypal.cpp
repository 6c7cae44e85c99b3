// "1. Login to PayPal": the store opens a PayPal payment for the cart's total
// and the browser takes the customer to the store's PayPal page, where the
// payment is approved. "2. Complete PayPal Purchase" is SubmitPurchase.
#include <memory>
#include <stdexcept>

#include "app/shell.h"
#include "app/store_session.h"
#include "cart/checkout.h"
#include "net/reply_text.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "resource.h"
#include "ui/app_message_box.h"

int StartPayPalSession(StoreSession& session, HWND dialog) {
  session.checkoutStaysOpen = 0;
  session.requestBody = PayPalBody(PurchaseRequestOf(session, true));
  const HWND loginButton = GetDlgItem(dialog, IDC_CHECKOUT_PAYPAL_LOGIN);
  EnableWindow(loginButton, FALSE);
  session.payPalSession.clear();

  bool exchanged = false;
  try {
    auto request = std::make_unique<ServerRequest>();
    request->secure = 1;
    request->SetBody(session.requestBody);
    request->SetUrl(StoreUrl(true, "/k7paypal1.asp"));
    exchanged = request->Perform() == ServerRequest::kDone;
    session.purchaseReply = std::move(request->response);
  } catch (const std::exception&) {
    exchanged = false;
  }
  if (!exchanged) {
    session.purchaseReply.clear();
    AppMessageBox(nullptr, dialog,
                  "There was an error in the PayPal function call. Please contact support if you keep "
                  "getting this error.",
                  "Error", MB_OK);
    EnableWindow(loginButton, TRUE);
    return -1;
  }

  std::string token;
  switch (ReadPayPalReply(session.purchaseReply, &token)) {
    case PayPalReply::kSession:
      session.payPalSession = token;
      // The token goes into the address encoded, whatever the store sent.
      ShellOpen(dialog, StoreUrl(true, "/k7paypal1.asp?session=" + FormEncode(token)));
      EnableWindow(GetDlgItem(dialog, IDC_CHECKOUT_PAYPAL_COMPLETE), TRUE);
      return 1;
    case PayPalReply::kRefused:
      AppMessageBox(nullptr, dialog, ShownReplyText(session.purchaseReply), "Error", MB_OK);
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
