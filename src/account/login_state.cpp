/*
 * Keeps the session's login in step with the store and the main window. RequestPurchases sends the
 * saved credentials and, on success, fills the account state with the reply's summary and purchase
 * records. TakeAccount and ForgetAccountData drop one account's data when another account's e-mail
 * logs in. RefreshLogin opens the Login dialog when the credentials are missing or refused.
 * ShowLoginState and ShowLoggedOut then set the main window's status text and buttons from
 * loggedIn and the first name.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "account/account.h"
#include "account/account_dialog.h"
#include "account/login_dialog.h"
#include "account/purchase_records.h"
#include "base/controls.h"
#include "net/reply_text.h"
#include "net/store_exchange.h"
#include "resource.h"

namespace {

// Applies the same minimum lengths as the Login dialog, so credentials the dialog would refuse are
// never sent.
bool UsableCredentials(const AccountState& account) {
  return account.customerEmail.size() >= kMinEmailLength &&
         account.customerPassword.size() >= kMinPasswordLength;
}

// What the session holds of the account it served goes; what belongs to that
// account above (the cart) sees the new accountNumber. Logged out now, also
// when a Login dialog that follows is cancelled and no request clears it:
// the list and the cart read the flag.
void ForgetAccountData(AccountState& account) {
  account.loggedIn = false;
  account.accountVerified = false;
  account.purchases.clear();
  account.customerFirstName.clear();
  account.taxRate.clear();
  // accountNumber moving on is what lets cart entries tied to the old account tell they are
  // another account's.
  ++account.accountNumber;
}

void Logout(AccountState& account) {
  account.customerEmail.clear();
  account.customerPassword.clear();
  // Credentials are cleared in memory and in storage before the account data goes. An automatic
  // login at the next start then finds nothing.
  DeleteCredentials();
  account.accountKnown = false;
  account.heldAccount.clear();
  ForgetAccountData(account);
}

int RefreshLogin(const AppWindow& app, const VendorState& vendor, AccountState& account) {
  if (!vendor.storeReady) return kPurchasesNotReady;
  try {
    const int result = RequestPurchases(vendor, account);
    // Any outcome other than missing or refused credentials counts as knowing the account,
    // including negative failure codes.
    if (result != kPurchasesNoCredentials && result != kPurchasesRejected) {
      account.accountKnown = true;
      return result;
    }
    RunLoginDialog(app, nullptr, vendor, account);
    return account.accountKnown ? result : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int RequestPurchases(const VendorState& vendor, AccountState& account) {
  if (!vendor.storeReady) return kPurchasesNotReady;
  if (!UsableCredentials(account)) return kPurchasesNoCredentials;
  account.loggedIn = false;
  try {
    const StoreReply sent = ExchangeWithStore(StoreScheme::kSecurePost, "/v7udizaduv1.asp",
                                              std::string("action=getpurchases") + clientVersionParams +
                                                  "&email=" + EscapeCredential(account.customerEmail) +
                                                  "&password=" + EscapeCredential(account.customerPassword) +
                                                  "&vendorid=" + vendor.requestVendorId);
    PurchasesReply reply;
    const int result = ReadPurchasesReply(sent.text, reply);
    // The old records go even when the request fails, so no stale purchases remain after a failed
    // refresh.
    account.purchases.clear();
    if (result == kPurchasesRejected) {
      // A changed password must not lead to a failed automatic login at every start.
      DeleteCredentials();
      account.customerEmail.clear();
      account.customerPassword.clear();
      account.accountKnown = false;
    }
    // Negative codes are failures; a non-negative code is passed to the caller as it is.
    if (result < 0) return result;
    // Must run before the fields below are set, because switching accounts clears loggedIn, the
    // first name and the tax rate.
    TakeAccount(account);
    account.loggedIn = true;
    account.customerFirstName = reply.summary.firstName;
    account.taxRate = reply.summary.taxRate;
    // Only ever set here; it is cleared only by ForgetAccountData, when the session leaves the
    // account.
    if (reply.summary.verified == "1") account.accountVerified = true;
    account.purchases = std::move(reply.purchases);
    return result;
  } catch (const std::exception&) {
    account.purchases.clear();
    return kPurchasesFailed;
  }
}

bool TakeAccount(AccountState& account) {
  const bool another =
      !account.heldAccount.empty() && !EqualsIgnoringCase(account.heldAccount, account.customerEmail);
  if (another) ForgetAccountData(account);
  account.heldAccount = account.customerEmail;
  return another;
}

int RecheckPurchases(const VendorState& vendor, AccountState& account) {
  const bool wasLoggedIn = account.loggedIn;
  std::vector<std::string> known = account.purchases;
  const int result = RequestPurchases(vendor, account);
  // A failed exchange or an unreadable reply keeps the previous login flag and purchase list. A
  // refusal or other result keeps what RequestPurchases left.
  if (result == kPurchasesUnknownReply || result == kPurchasesFailed) {
    account.loggedIn = wasLoggedIn;
    account.purchases = std::move(known);
  }
  return result;
}

int AccountEntry(const AppWindow& app, const VendorState& vendor, AccountState& account, int mode) {
  switch (mode) {
    case kAccountLogout:
      Logout(account);
      return 0;
    case kAccountDialog:
      // Only a dialog ending with 1 is reported as 1; any other end is reported as 0.
      return OpenAccountDialog(app.instance, nullptr, vendor, account) == 1 ? 1 : 0;
    default:
      return RefreshLogin(app, vendor, account);
  }
}

bool RefreshLoginState(const AppWindow& app, const VendorState& vendor, AccountState& account) {
  AccountEntry(app, vendor, account, kAccountRefresh);
  return ShowLoginState(app.mainWindow, account);
}

bool ShowLoginState(HWND window, AccountState& account) {
  if (account.loggedIn) {
    CopyField(account.welcomeName, account.customerFirstName);
    // A logged-in session with an empty first name still shows the logged-out controls.
    if (account.welcomeName[0] != '\0') {
      SetControlText(window, IDC_LOGIN_STATUS, "Welcome " + FieldText(account.welcomeName));
      EnableControls(window, {IDC_LOGIN}, false);
      EnableControls(window, {IDC_LOGOUT, IDC_EDIT_ACCOUNT}, true);
      account.shoppingEnabled = true;
      return true;
    }
  }
  ShowLoggedOut(window, account);
  return false;
}

void ShowLoggedOut(HWND window, AccountState& account) {
  // Nobody to buy for: the panel keeps the buying buttons disabled.
  account.shoppingEnabled = false;
  SetControlText(window, IDC_LOGIN_STATUS, "You are not logged in.");
  EnableControls(window, {IDC_LOGIN}, true);
  EnableControls(window, {IDC_LOGOUT, IDC_EDIT_ACCOUNT, IDC_APPLY_COUPON, IDC_ADD_TO_CART}, false);
}

int FindPurchase(const AccountState& account, const std::string& productId, std::string* record) {
  // -1 when nobody is logged in and -2 for an empty product id, before any record is searched.
  if (!account.loggedIn) return -1;
  if (productId.empty()) return -2;
  // In gift mode anything can be bought again.
  if (account.giftMode) return 0;
  return FindPurchaseRecord(account.purchases, productId, record);
}
