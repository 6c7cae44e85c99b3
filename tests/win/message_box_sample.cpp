// Shows the program's message box as the customer sees it, for screenshots
// of its layout: the coupon question, then a long warning.
#include <windows.h>

#include "base/app_message_box.h"
#include "net/reply_text.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  MessageBoxOptions coupon;
  coupon.useCallerCaptions = true;
  coupon.options = kBoxNewerStyle;
  CopyField(coupon.captions[kSlotYes], "Auto-Lookup (Upgrades Only)");
  CopyField(coupon.captions[kSlotNo], "Enter Manually");
  AppMessageBox(&coupon, nullptr,
                "Would you like us to auto-lookup an available coupon or enter one manually?\r\n\r\n"
                "Note: Auto-Lookup applies only to upgrade discounts that are associated with a "
                "previous purchase.",
                "Select Coupon Type", 0x20000023);
  AppMessageBox(nullptr, nullptr,
                "There are currently no products configured for the selected store, or the store "
                "may be disabled. Please try again later; if the store stays unavailable, write to "
                "the vendor's support address and mention the time of this message.",
                "No Products Available", MB_ICONEXCLAMATION);
  return 0;
}
