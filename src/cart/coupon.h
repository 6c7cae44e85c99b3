// Coupons for the shown product: the Apply Coupon button (1138), the silent
// upgrade lookup before Add to Cart, the coupon request and the text input
// dialog (resource 113).
#pragma once

#include <windows.h>

#include <string>

#include "account/account_state.h"
#include "base/app_window.h"
#include "cart/cart_contents.h"
#include "catalog/catalog_state.h"
#include "net/vendor_state.h"
#include "product/selected_product.h"

// Results of RequestCoupon besides the reply length (0: the exchange failed).
enum CouponRequestResult {
  kCouponStoreNotReady = -1,
  kCouponNoCredentials = -2,  // e-mail under 6 or password under 8 characters
  kCouponCodeTooShort = -3,   // under 4 characters
};

// Sends the account, the product id and code ("auto" asks the store to find
// an upgrade discount) to the coupon script. The reply length with reply set,
// 0 when the exchange failed or the reply was not a coupon reply (too long,
// or holding a NUL byte), or a CouponRequestResult; reply is left alone
// unless a reply came.
int RequestCoupon(const VendorState& vendor, const AccountState& account, const std::string& productId,
                  const std::string& code, std::string& reply);

// Shows dialog 113 with this caption and prompt, owned by the main window;
// the text entered, or "-1" when it was cancelled.
std::string AskText(const AppWindow& app, const std::string& caption, const std::string& prompt);

// Asks the store for an upgrade discount of the shown product; takes its
// price (and code) when the store has one, and keeps it with the shown
// catalog product. Shows no errors; its one message is owned by window.
void LookUpUpgradeCoupon(HWND window, const VendorState& vendor, const AccountState& account,
                         CatalogState& catalog, SelectedProduct& selected);

// The Apply Coupon button: looks a coupon up or takes a typed one, and
// applies the new price to the shown product and its cart entry.
void ApplyCoupon(const AppWindow& app, const VendorState& vendor, const AccountState& account,
                 CatalogState& catalog, CartContents& contents, SelectedProduct& selected);

INT_PTR CALLBACK CouponDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
