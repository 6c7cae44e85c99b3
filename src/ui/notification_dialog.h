// The store's notice: fetched once at the main window's first paint and
// shown in the notification dialog (resource 117) until the customer hides
// it. The same dialog shows the selected product's long description.
#pragma once

#include <windows.h>

struct StoreSession;

// Asks the store for its current notice. 1 with notificationId and
// notificationText set; 0 otherwise (notificationText emptied).
int FetchNotification(StoreSession& session);

// The first-paint check: once per run, fetch the notice and show it when
// the program's key exists, its number is above the hidden one and it has
// text.
void CheckNoticeOnFirstPaint(StoreSession& session);

// "Read More...": the dialog in product mode, with readMoreText.
void ShowProductInformation(StoreSession& session);

INT_PTR CALLBACK NotificationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
