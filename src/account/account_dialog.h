// The account dialog (resource 1084), which creates a store account or edits
// the one logged in, and the Account Verification dialog (resource 1108).
#pragma once

#include <windows.h>

#include <string>

struct StoreSession;

// The account dialog owned by owner: edit mode when the session holds a
// known account, create mode otherwise. 1 when an account was created or
// updated, 0 otherwise.
INT_PTR OpenAccountDialog(StoreSession& session, HWND owner);

// The account dialog in edit mode, for a logged-in customer (the cart's
// "View Account").
INT_PTR OpenAccountEditor(StoreSession& session, HWND owner);

// Runs the Account Verification dialog owned by owner; its result, 1 when
// the store reports the account verified, becomes accountVerified.
int ShowVerification(StoreSession& session, HWND owner);

// Called after every successful update, once the purchases request has
// brought the account's tax rate (which follows the billing address): the
// cart's entries take the new rate here.
void AccountTaxRateChanged(StoreSession& session);

// One form POST to the store web server over HTTPS: the reply text as
// received. Throws what the exchange throws.
std::string PostStoreForm(const std::string& path, const std::string& body);

// A message with an exclamation icon, owned by dialog; an empty caption
// shows as "Error".
void ShowAccountMessage(HWND dialog, const std::string& text, const std::string& caption = "");
