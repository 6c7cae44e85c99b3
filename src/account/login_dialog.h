// The Login dialog (resource 1001).
#pragma once

#include <windows.h>

// Dialog procedure of the Login dialog: ends with 1 after a successful
// login, 0 when cancelled.
INT_PTR CALLBACK LoginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// For the dialogs of the account subsystem, which have no owner window:
// the dialog's parent (the desktop when it has none), over which the dialog
// is centred. The dialogs it opens in turn are owned by that window.
HWND CentreOverParent(HWND dialog);
