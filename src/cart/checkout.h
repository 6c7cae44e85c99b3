// Checkout of the cart: "KestrumStore Secure Purchasing" (dialog resource
// 1013), the card form and the purchase request. PayPal's two steps are in
// cart/paypal.cpp.
#pragma once

#include <windows.h>

#include <string>

#include "account/account_state.h"
#include "base/app_window.h"
#include "cart/cart_contents.h"
#include "cart/checkout_rules.h"
#include "cart/checkout_state.h"
#include "net/vendor_state.h"

// Takes what the account owns out of the cart, fills productList, cartTotal
// and subtotalText from the rest, and starts the counters of a checkout
// afresh. Returns what left the cart, for the caller to tell.
OwnedRemoval BuildProductList(const AccountState& account, CartContents& contents, CheckoutState& checkout);

// Runs checkout after the cart dialog. 0 with an empty result when nothing
// was bought and no purchase was sent (store not ready, credentials unusable,
// dialog left before any attempt); -1 with an empty result when the cart is
// empty or the dialog was left after an attempt that did not buy, so that the
// store is reloaded after every purchase request; otherwise the length of the
// purchase reply, whose first characters (at most 199) go to result.
int RunCheckout(const AppWindow& app, const VendorState& vendor, AccountState& account,
                CartContents& contents, CheckoutState& checkout, std::string& result);

// Results of ValidateCardForm.
enum { kCardFormComplete = 1, kCardFormRejected = -2 };
// Reads the card form into checkout and checks it; the messages are shown here.
int ValidateCardForm(const VendorState& vendor, const CartContents& contents, CheckoutState& checkout,
                     HWND dialog);

// Sends the purchase, by card or with the PayPal session, and reports the
// store's answer. The reply length for an approved purchase (also one found
// in the account after the store did not answer); -1 for "Error:", a decline
// or "no_serial"; 0 otherwise. The dialog stays open unless it was approved.
int SubmitPurchase(const VendorState& vendor, AccountState& account, CartContents& contents,
                   CheckoutState& checkout, HWND dialog, bool viaPayPal);

// Enables the card controls, or the PayPal ones.
void SetPaymentMode(const CheckoutState& checkout, HWND dialog, bool payPal);

// Shows text in the status line (1037) at once, also while a request blocks.
void SetCheckoutStatus(HWND dialog, const std::string& text);

// Months "01" to "12" and years "19" to "38", the first of each selected.
void FillExpiryCombos(HWND dialog);

// "1. Login to PayPal": asks the store for a PayPal session and opens its
// page in the browser; the status line names the page's address, and a
// message gives it when no browser opens. 1 when the session was opened, 0
// when the store refused, -1 when the exchange failed.
int StartPayPalSession(const VendorState& vendor, const AccountState& account, CheckoutState& checkout,
                       HWND dialog);

// What the purchase and PayPal requests carry, from the vendor, the account
// and the checkout; the card is not copied into it (SubmitPurchase lends it).
PurchaseRequest PurchaseRequestOf(const VendorState& vendor, const AccountState& account,
                                  const CheckoutState& checkout, bool viaPayPal);

// Forgets the card details: the checkout's copies and the request body.
void WipeCardData(CheckoutState& checkout);

INT_PTR CALLBACK CheckoutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
