#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "account/account.h"
#include "account/account_dialog.h"
#include "account/login_dialog.h"
#include "account/purchase_records.h"
#include "app/main_window.h"
#include "app/shell.h"
#include "app/store_session.h"
#include "net/reply_text.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "resource.h"

namespace {

bool UsableCredentials(const StoreSession& session) {
  return session.customerEmail.size() >= kMinEmailLength &&
         session.customerPassword.size() >= kMinPasswordLength;
}

void Logout(StoreSession& session) {
  session.customerEmail.clear();
  session.customerPassword.clear();
  DeleteCredentials();
  session.accountKnown = false;
  session.accountVerified = false;
  session.purchases.clear();
  session.customerFirstName.clear();
  // Logged out now, also when the Login dialog that follows is cancelled
  // and no request clears it: the list and the cart read this flag.
  session.loggedIn = false;
}

int RefreshLogin(StoreSession& session) {
  if (!session.storeReady) return kPurchasesNotReady;
  try {
    const int result = RequestPurchases(session);
    if (result != kPurchasesNoCredentials && result != kPurchasesRejected) {
      session.accountKnown = true;
      return result;
    }
    session.loginDialogOpen = true;
    RunModalDialog(session.instance, IDD_LOGIN, nullptr, LoginDialogProc);
    session.loginDialogOpen = false;
    return session.accountKnown ? result : 0;
  } catch (const std::exception&) {
    session.loginDialogOpen = false;
    return 0;
  }
}

void ShowLoggedOut(StoreSession& session) {
  const HWND window = session.mainWindow;
  // Nobody to buy for: the panel keeps the buying buttons disabled.
  session.shoppingEnabled = false;
  SetDlgItemTextA(window, IDC_LOGIN_STATUS, "You are not logged in.");
  EnableControls(window, {IDC_LOGIN}, true);
  EnableControls(window, {IDC_LOGOUT, IDC_EDIT_ACCOUNT, IDC_APPLY_COUPON, IDC_ADD_TO_CART}, false);
}

}  // namespace

int RequestPurchases(StoreSession& session) {
  if (!session.storeReady) return kPurchasesNotReady;
  if (!UsableCredentials(session)) return kPurchasesNoCredentials;
  session.loggedIn = false;
  try {
    auto request = std::make_unique<ServerRequest>();
    request->secure = 1;
    request->SetBody(std::string("action=getpurchases") + clientVersionParams +
                     "&email=" + EscapeCredential(session.customerEmail) +
                     "&password=" + EscapeCredential(session.customerPassword) +
                     "&vendorid=" + session.requestVendorId);
    request->SetUrl(StoreUrl(true, "/v7udizaduv1.asp"));
    request->Perform();
    PurchasesReply reply;
    const int result = ReadPurchasesReply(request->response, reply);
    session.purchases.clear();
    if (result == kPurchasesRejected) {
      // A changed password must not lead to a failed automatic login at every start.
      DeleteCredentials();
      session.customerEmail.clear();
      session.customerPassword.clear();
      session.accountKnown = false;
    }
    if (result < 0) return result;
    session.loggedIn = true;
    session.customerFirstName = reply.summary.firstName;
    session.taxRate = reply.summary.taxRate;
    if (reply.summary.verified == "1") session.accountVerified = true;
    session.purchases = std::move(reply.purchases);
    return result;
  } catch (const std::exception&) {
    session.purchases.clear();
    return kPurchasesFailed;
  }
}

int RecheckPurchases(StoreSession& session) {
  const bool wasLoggedIn = session.loggedIn;
  std::vector<std::string> known = session.purchases;
  const int result = RequestPurchases(session);
  if (result == kPurchasesUnknownReply || result == kPurchasesFailed) {
    session.loggedIn = wasLoggedIn;
    session.purchases = std::move(known);
  }
  return result;
}

int AccountEntry(StoreSession& session, int mode) {
  switch (mode) {
    case kAccountLogout:
      Logout(session);
      return 0;
    case kAccountDialog:
      return OpenAccountDialog(session, nullptr) == 1 ? 1 : 0;
    default:
      return RefreshLogin(session);
  }
}

bool RefreshLoginState(StoreSession& session) {
  AccountEntry(session, kAccountRefresh);
  if (session.loggedIn) {
    CopyField(session.welcomeName, session.customerFirstName);
    if (session.welcomeName[0] != '\0') {
      const HWND window = session.mainWindow;
      SetDlgItemTextA(window, IDC_LOGIN_STATUS, ("Welcome " + FieldText(session.welcomeName)).c_str());
      EnableControls(window, {IDC_LOGIN}, false);
      EnableControls(window, {IDC_LOGOUT, IDC_EDIT_ACCOUNT}, true);
      session.shoppingEnabled = true;
      return true;
    }
  }
  ShowLoggedOut(session);
  return false;
}

int FindPurchase(const StoreSession& session, const std::string& productId, std::string* record) {
  if (!session.loggedIn) return -1;
  if (productId.empty()) return -2;
  // In gift mode anything can be bought again.
  if (session.giftMode) return 0;
  return FindPurchaseRecord(session.purchases, productId, record);
}
