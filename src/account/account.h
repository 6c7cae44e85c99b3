// The customer's login, what the account has bought, and the saved login.
#pragma once

#include <string>

#include "account/account_state.h"
#include "base/app_window.h"
#include "net/vendor_state.h"

// Modes of AccountEntry.
enum AccountEntryMode { kAccountRefresh = 0, kAccountLogout = 1, kAccountDialog = 2 };

// Asks the store for the account's purchases with the account's e-mail and
// password; this is also the login. The number of purchase records, or a
// PurchasesResult (account/purchase_records.h).
int RequestPurchases(const VendorState& vendor, AccountState& account);

// RequestPurchases for an account already logged in: when the exchange fails
// (no reply, an unreadable one) the login and the purchases known before stay.
int RecheckPurchases(const VendorState& vendor, AccountState& account);

// The store has accepted (or created) the login in customerEmail. When it is
// not the account whose data the session holds, that data goes (verification,
// purchases, first name, tax rate, the login flag) and accountNumber moves on:
// true then. Logins are compared without regard to letter case.
bool TakeAccount(AccountState& account);

// kAccountRefresh: logs in again, opening the Login dialog when the
// credentials are missing or rejected. kAccountLogout: forgets the login and
// the saved credentials. kAccountDialog: the account dialog; 1 when it
// created or updated the account (the cart's tax then follows the account's
// tax rate: the caller recomputes it).
int AccountEntry(const AppWindow& app, const VendorState& vendor, AccountState& account, int mode);

// Refreshes the login and brings the main window's login controls up to
// date; true when the account is logged in and has a first name.
bool RefreshLoginState(const AppWindow& app, const VendorState& vendor, AccountState& account);

// The main window's login controls for the account as it stands: true with
// "Welcome", Logout and Edit Account when it is logged in with a first name;
// otherwise the logged-out controls, with shopping disabled.
bool ShowLoginState(HWND window, AccountState& account);
// The logged-out controls: Login enabled, shopping disabled.
void ShowLoggedOut(HWND window, AccountState& account);

// 1 when the account owns productId (record, when given, receives the whole
// purchase record), 0 when it does not or the cart is in gift mode, -1 when
// nobody is logged in, -2 for an empty id.
int FindPurchase(const AccountState& account, const std::string& productId, std::string* record);

// The saved login under the program's registry key: "email" as plain text,
// "password" enciphered. Save: 1, 0 when the key can be neither opened nor
// created, -1 when a value cannot be written. Load: 1 for a usable pair (the
// account is then known), -1 for an unusable one (both emptied), 0 when the
// key cannot be opened (nothing changes). Delete always returns 1.
int SaveCredentials(const AccountState& account);
int LoadCredentials(AccountState& account);
int DeleteCredentials();
