// The cart: adding, removing and finding entries, the main window's Add to
// Cart / Remove button (1136), its Bundle Pricing box (1142) and the labels
// of 1136 and Checkout (1137). The rules themselves, and the money texts,
// are window-free in cart/cart_rules.h.
#pragma once

#include <windows.h>

#include <string>

#include "account/account_state.h"
#include "cart/cart_contents.h"
#include "cart/cart_rules.h"
#include "catalog/catalog_state.h"
#include "net/vendor_state.h"
#include "product/selected_product.h"

// What Add to Cart puts in the cart for the shown product, and so what its
// button shows: the sale price only when it is below the price (a coupon's
// price included).
std::string PriceToAdd(const SelectedProduct& selected);

// Number of occupied cart slots; 0 whenever the store is not ready.
int CartCount(const VendorState& vendor, const CartContents& contents);

// 0 not in the cart; 1 in the cart; 2 in the cart with a bundle reference.
int CartState(const VendorState& vendor, const CartContents& contents, const std::string& productId);

// A CartAddResult; 1 (kCartAdded) when the product, or at least one
// component of a bundle, went into the cart. The account tells the tax rate,
// the login and what is owned; the catalog holds a bundle's components.
int AddToCart(const VendorState& vendor, const AccountState& account, const CatalogState& catalog,
              CartContents& contents, const std::string& productId, const std::string& title,
              const std::string& price, const std::string& couponCode, const std::string& cartCode,
              const std::string& bundleRef);

// Removes a product (with the partner it brought) or a bundle (also when
// given one of its components); true when at least one entry was removed.
bool RemoveFromCart(CartContents& contents, const std::string& id);

// Empties every slot.
void ClearCart(CartContents& contents);

// The cart belongs to the account it was filled for: once the session holds
// another, it is emptied, its totals and taxes with it. True when it was
// another account's.
bool CartFollowsAccount(const AccountState& account, CartContents& contents);

// The productId and bundleRef of the first entry with this title; false when
// none has it.
bool FindCartEntryByTitle(const CartContents& contents, const std::string& title, std::string* productId,
                          std::string* bundleRef);

// Takes every product the account owns out of the cart (with the partner
// entries that go with them); what left, for TellOwnedLeftCart.
OwnedRemoval RemoveOwnedFromCart(const AccountState& account, CartContents& contents);
// Tells the customer, once, which products left the cart as already owned.
void TellOwnedLeftCart(HWND owner, const OwnedRemoval& removal);

// Sets Checkout (1137) of window to "Checkout (n) Items", enabled when the
// cart has entries.
void RefreshCheckoutButton(HWND window, const VendorState& vendor, const CartContents& contents);

// Gives every entry the tax of its price at the account's taxRate, for when
// the tax rate changes (a new login or an updated account).
void RecomputeCartTax(const AccountState& account, CartContents& contents);

// Sets 1136 of window to "Add to Cart ($...)" or "Remove ($...)" for the
// shown product, and 1137 to "Checkout (n) Items", enabled when the cart has
// entries.
void RefreshCartButtons(HWND window, const VendorState& vendor, const CartContents& contents,
                        SelectedProduct& selected);

// The shown product's place in the cart: inCart, the sale line (IDC_SALE_TEXT), the Add to
// Cart / Remove button (IDC_ADD_TO_CART), and Checkout (IDC_CHECKOUT) enabled when the cart
// has entries.
void ShowCartPartOfPanel(HWND window, const VendorState& vendor, const CartContents& contents,
                         const CatalogProduct& product, SelectedProduct& selected);

// The main window's commands: 1136 adds or removes the shown product (looking
// up an upgrade coupon first, which may change the shown catalog product),
// 1142 explains the bundle offer when ticked.
void OnAddToCartButton(HWND window, const VendorState& vendor, const AccountState& account,
                       CatalogState& catalog, CartContents& contents, SelectedProduct& selected);
void OnBundlePricingBox(HWND window, const SelectedProduct& selected);
