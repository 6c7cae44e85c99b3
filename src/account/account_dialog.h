// The account dialog (resource 1084), which creates a store account or edits
// the one logged in, and the Account Verification dialog (resource 1108).
#pragma once

#include <windows.h>

#include <string>

#include "account/account_state.h"
#include "net/vendor_state.h"

// The account dialog owned by owner: edit mode when the account is known,
// create mode otherwise. 1 when an account was created or updated (the
// purchases request has then brought the account's tax rate), 0 otherwise.
INT_PTR OpenAccountDialog(HINSTANCE instance, HWND owner, const VendorState& vendor, AccountState& account);

// The account dialog in edit mode, for a logged-in customer (the cart's
// "View Account"): 0 without a dialog while one is open, and after a message
// when no account is known.
INT_PTR OpenAccountEditor(HINSTANCE instance, HWND owner, const VendorState& vendor, AccountState& account);

// Runs the Account Verification dialog owned by owner; its result, 1 when
// the store reports the account verified, becomes accountVerified.
int ShowVerification(HINSTANCE instance, HWND owner, const VendorState& vendor, AccountState& account);

// A message with an exclamation icon, owned by dialog; an empty caption
// shows as "Error".
void ShowAccountMessage(HWND dialog, const std::string& text, const std::string& caption = "");
