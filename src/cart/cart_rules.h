// The cart's table of 20 entries, its rules (adding, bundles, removing,
// finding) and the money texts of the cart and checkout. No window code.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"
#include "catalog/money_text.h"

// One slot of the cart; an empty productId marks a free slot. The fixed
// fields hold at most width - 1 characters, and nothing is ever cut to fit:
// AddCartEntry refuses a text that does not fit its field. The two amounts
// are texts of any length, so that what the cart shows and what checkout
// sends stay whole whatever a price or tax comes to.
// Another bundle in the cart that holds an entry's product too, and what
// the entry costs under that bundle: the entry moves to it when its own
// bundle leaves the cart.
struct BundleHold {
  std::string bundleId;
  std::string price;
  std::string tax;
};

struct CartEntry {
  char productId[17];
  char title[101];
  std::string price;    // the price sold at; a bundle component's discounted price
  char couponCode[25];  // the coupon applied; empty for bundle components
  std::string tax;      // AmountText(RoundToCents(price * taxRate))
  char cartCode[3];
  char vendorId[7];
  char vendorName[51];
  // A bundle component: the bundle's id. A product that came with a bundle
  // partner offer: the partner's id. Otherwise empty.
  char bundleRef[17];
  // The other bundles in the cart that hold this product, in the order added.
  std::vector<BundleHold> otherBundles;
};

const int kCartSlotCount = 20;
using CartSlots = std::array<CartEntry, kCartSlotCount>;

// Results of adding to the cart; only kCartAdded adds anything.
enum CartAddResult {
  kCartAdded = 1,
  kCartNotReady = 0,
  kCartInvalid = -1,  // short texts, or too long for their field; a bundle offer without a percent
  kCartAlreadyIn = -2,
  kCartFull = -3,  // 19 or more entries already
  kCartOwned = -4,
  kCartNotLoggedIn = -5,
  kCartHiddenPrice = -6,      // the price is "hide"
  kCartNoSlotForBundle = -7,  // components placed before stay in the cart
  kCartEmptyBundle = -8,      // every component owned, unknown or absent
  kCartBadPrice = -9,         // the price, or a bundle component's, is not a store price
  kCartBundleInCart = -10,    // every component not owned is in the cart already
};

// What the cart needs to know of the store and the account.
struct CartShop {
  bool storeReady = false;
  bool loggedIn = false;
  std::string taxRate;
  std::string vendorId;
  std::string vendorName;
  const std::vector<CatalogRow>* catalogRows = nullptr;
  // Whether the account owns a product (never in gift mode).
  std::function<bool(const std::string& productId)> owns;
};

// The product to add, as the main window hands it over.
struct CartItem {
  std::string productId;
  std::string title;
  std::string price;
  std::string couponCode;
  std::string cartCode;
  std::string bundleRef;
};

int CountCartEntries(const CartSlots& cart);
// 0 not in the cart; 1 in the cart (a bundle id: while any of its
// components is); 2 in the cart with a bundleRef.
int CartStateOf(const CartSlots& cart, const std::string& vendorId, const std::string& productId);
// Adds a product, or a bundle as its components at the bundle discount. A
// product already in the cart, on its own or as part of a bundle, is never
// added again: such a component is left as it stands, and the bundle holds
// it too. The price goes in as two decimals ("10" as "10.00"); a component
// goes in at the lower of its discounted price and what it costs alone.
int AddCartEntry(CartSlots& cart, bool& cartHasItems, const CartShop& shop, const CartItem& item);
// Removes a product with the partner it brought, or a whole bundle (also
// when given one of its components); a component another bundle in the
// cart holds stays, at that bundle's price. True when anything left the
// cart.
bool RemoveCartEntry(CartSlots& cart, bool& cartHasItems, const std::string& id);

// What left the cart because the account owns it: the owned products'
// titles, and the titles of the partner entries that went with them.
struct OwnedRemoval {
  std::vector<std::string> ownedTitles;
  std::vector<std::string> alongTitles;
  bool Any() const { return !ownedTitles.empty(); }
};
// Takes every owned product out of the cart: a bundle's component alone (the
// rest of its bundle keeps its discount), any other product with the partner
// it brought.
OwnedRemoval RemoveOwnedCartEntries(CartSlots& cart, bool& cartHasItems,
                                    const std::function<bool(const std::string& productId)>& owns);
// The message that tells the customer what RemoveOwnedCartEntries took out.
std::string OwnedRemovalMessage(const OwnedRemoval& removal);
void ClearCartSlots(CartSlots& cart);
// The first entry with this title, or nullptr.
const CartEntry* FindCartEntryWithTitle(const CartSlots& cart, const std::string& title);
// Gives every entry the tax of its price at taxRate.
void RecomputeTax(CartSlots& cart, const std::string& taxRate);

struct CartTotals {
  double total = 0;   // sum of the prices
  double taxSum = 0;  // sum of the taxes
};
CartTotals SumCart(const CartSlots& cart);
