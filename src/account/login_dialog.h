// The Login dialog (resource 1001).
#pragma once

#include <windows.h>

// Dialog procedure of the Login dialog: ends with 1 after a successful
// login, 0 when cancelled.
INT_PTR CALLBACK LoginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
