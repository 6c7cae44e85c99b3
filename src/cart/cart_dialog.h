// "Your Cart" (dialog resource 1049): the cart's entries and total, Remove,
// gift mode and View Account; the first step of checkout.
#pragma once

#include <windows.h>

struct StoreSession;

// 0 without showing anything when the cart has no items; otherwise shows the
// dialog owned by the main window: 1 to proceed to checkout, 0 when closed.
int OpenCartDialog(StoreSession& session);

INT_PTR CALLBACK CartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
