// The cart of StoreSession: adding, removing and finding entries, the main
// window's Add to Cart / Remove button (1136), its Bundle Pricing box (1142)
// and the labels of 1136 and Checkout (1137). The rules themselves, and the
// money texts, are window-free in cart/cart_rules.h.
#pragma once

#include <string>

#include "cart/cart_rules.h"

struct StoreSession;
struct SelectedProduct;

// What Add to Cart puts in the cart for the shown product, and so what its
// button shows: the sale price only when it is below the price (a coupon's
// price included).
std::string PriceToAdd(const SelectedProduct& selected);

// Number of occupied cart slots; 0 whenever the store is not ready.
int CartCount(const StoreSession& session);

// 0 not in the cart; 1 in the cart; 2 in the cart with a bundle reference.
int CartState(const StoreSession& session, const std::string& productId);

// A CartAddResult; 1 (kCartAdded) when the product, or at least one
// component of a bundle, went into the cart.
int AddToCart(StoreSession& session, const std::string& productId, const std::string& title,
              const std::string& price, const std::string& couponCode, const std::string& cartCode,
              const std::string& bundleRef);

// Removes a product (with the partner it brought) or a bundle (also when
// given one of its components); true when at least one entry was removed.
bool RemoveFromCart(StoreSession& session, const std::string& id);

// Empties every slot.
void ClearCart(StoreSession& session);

// The productId and bundleRef of the first entry with this title; false when
// none has it.
bool FindCartEntryByTitle(const StoreSession& session, const std::string& title,
                          std::string* productId, std::string* bundleRef);

// Gives every entry the tax of its price at the session's taxRate, for when
// the tax rate changes (a new login or an updated account).
void RecomputeCartTax(StoreSession& session);

// Sets 1136 to "Add to Cart ($...)" or "Remove ($...)" for the shown product,
// and 1137 to "Checkout (n) Items", enabled when the cart has entries.
void RefreshCartButtons(StoreSession& session);

// The main window's commands: 1136 adds or removes the shown product, 1142
// explains the bundle offer when ticked.
void OnAddToCartButton(StoreSession& session);
void OnBundlePricingBox(StoreSession& session);
