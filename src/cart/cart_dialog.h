// "Your Cart" (dialog resource 1049): the cart's entries and total, Remove,
// gift mode and View Account; the first step of checkout.
#pragma once

#include <windows.h>

#include "account/account_state.h"
#include "base/app_window.h"
#include "cart/cart_contents.h"
#include "net/vendor_state.h"

// 0 without showing anything when the cart has no items; otherwise shows the
// dialog owned by the main window: 1 to proceed to checkout, 0 when closed.
// The gift box is shown only when showGiftBox is set; gift mode is kept in
// account.giftMode.
int OpenCartDialog(const AppWindow& app, const VendorState& vendor, AccountState& account,
                   CartContents& contents, bool showGiftBox);

INT_PTR CALLBACK CartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
