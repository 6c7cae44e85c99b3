// The Login dialog (resource 1001).
#pragma once

#include <windows.h>

#include "account/account_state.h"
#include "base/app_window.h"
#include "net/vendor_state.h"

// What the Login dialog works on: the live account, which a login fills.
struct LoginDialogArgs {
  HINSTANCE instance = nullptr;
  const VendorState* vendor = nullptr;
  AccountState* account = nullptr;
};

// Runs the Login dialog owned by owner, with loginDialogOpen set while it is
// open (and as it was before once it ends, for a dialog opened inside
// another): 1 after a successful login, 0 when cancelled (or when it could
// not be shown). The main window shows the logged-out controls meanwhile,
// and once the outermost one ends, the login it then has.
INT_PTR RunLoginDialog(const AppWindow& app, HWND owner, const VendorState& vendor, AccountState& account);

// Dialog procedure of the Login dialog; lParam of WM_INITDIALOG is its
// LoginDialogArgs. Ends with 1 after a successful login, 0 when cancelled.
INT_PTR CALLBACK LoginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
