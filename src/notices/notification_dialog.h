// The store's notice: fetched once at the main window's first paint and
// shown in the notification dialog (resource 117) until the customer hides
// it. The same dialog shows the selected product's long description.
#pragma once

#include <windows.h>

#include <string>

#include "base/app_window.h"
#include "net/vendor_state.h"
#include "notices/notice_state.h"
#include "product/selected_product.h"

// Asks the store for its current notice. 1 with notificationId and
// notificationText set; 0 otherwise (notificationText emptied).
int FetchNotification(const VendorState& vendor, NoticeState& notices);

// The first-paint check: once per run, fetch the notice and show it when
// the program's key exists, its number is above the hidden one and it has
// text.
void CheckNoticeOnFirstPaint(const AppWindow& app, const VendorState& vendor, NoticeState& notices);

// "Read More...": the dialog in product mode, with the product's readMoreText.
void ShowProductInformation(const AppWindow& app, NoticeState& notices, const SelectedProduct& selected);

// What the notification dialog shows. Product mode shows a product's
// description and has no notice to hide.
struct NotificationDialogArgs {
  HINSTANCE instance = nullptr;
  bool productMode = false;
  std::string title;
  std::string text;
  std::string vendorName;
  // Notice mode: where a hidden notice's number is kept, and that number.
  std::string hideSettingName;
  std::string notificationId;
};

INT_PTR CALLBACK NotificationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
