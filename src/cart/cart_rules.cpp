#include "cart/cart_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "catalog/money_text.h"
#include "net/reply_text.h"
#include "product/selected_product.h"

namespace {

template <std::size_t Width>
bool Fits(const char (&)[Width], const std::string& text) {
  return text.size() < Width;
}

bool IsFree(const CartEntry& entry) { return entry.productId[0] == '\0'; }

CartEntry* FirstFreeSlot(CartSlots& cart) {
  for (CartEntry& entry : cart)
    if (IsFree(entry)) return &entry;
  return nullptr;
}

CartEntry* FirstWithId(CartSlots& cart, const std::string& productId) {
  for (CartEntry& entry : cart)
    if (!IsFree(entry) && FieldText(entry.productId) == productId) return &entry;
  return nullptr;
}

// The last visible catalog row of this id, or nullptr.
const CatalogRow* LastVisibleRow(const std::vector<CatalogRow>* rows, const std::string& productId) {
  const CatalogRow* found = nullptr;
  if (!rows) return found;
  for (const CatalogRow& row : *rows)
    if (FieldText(row.productId) == productId && FieldText(row.hidden) == "No") found = &row;
  return found;
}

void Fill(CartEntry& entry, const CartShop& shop, const CartItem& item) {
  CopyField(entry.productId, item.productId);
  CopyField(entry.title, item.title);
  entry.price = item.price;
  CopyField(entry.couponCode, item.couponCode);
  entry.tax = TaxText(item.price, shop.taxRate);
  CopyField(entry.cartCode, item.cartCode);
  CopyField(entry.vendorId, shop.vendorId);
  CopyField(entry.vendorName, shop.vendorName);
  CopyField(entry.bundleRef, item.bundleRef);
}

bool FitsEntry(const CartShop& shop, const CartItem& item) {
  const CartEntry& e = CartEntry();
  return Fits(e.productId, item.productId) && Fits(e.title, item.title) &&
         Fits(e.couponCode, item.couponCode) && Fits(e.cartCode, item.cartCode) &&
         Fits(e.vendorId, shop.vendorId) && Fits(e.vendorName, shop.vendorName) &&
         Fits(e.bundleRef, item.bundleRef);
}

// The bundle's components go into free slots at the bundle discount.
int AddBundle(CartSlots& cart, bool& cartHasItems, const CartShop& shop, const CartItem& bundle) {
  const CatalogRow* bundleRow = LastVisibleRow(shop.catalogRows, bundle.productId);
  const std::string offer = bundleRow ? FieldText(bundleRow->bundleOffer) : std::string();
  const std::vector<std::string> parts = SplitText(offer, '|');
  int percent = 0;
  try {
    percent = ParseInt32(parts[0]);
  } catch (const std::exception&) {
    return kCartInvalid;
  }
  // More than 100 percent off would put negative prices in the cart.
  if (percent > 100) return kCartInvalid;
  const double factor = (100 - percent) / 100.0;
  const std::vector<std::string> components =
      parts.size() > 1 ? SplitText(parts[1], ',') : std::vector<std::string>();

  bool placed = false;
  for (const std::string& id : components) {
    if (id.empty() || (shop.owns && shop.owns(id))) continue;
    // Already in the cart, on its own or with another bundle: it stays as it
    // is and is not charged twice.
    if (FirstWithId(cart, id)) continue;
    CartEntry* slot = FirstFreeSlot(cart);
    if (!slot) return kCartNoSlotForBundle;
    const CatalogRow* row = LastVisibleRow(shop.catalogRows, id);
    if (!row) continue;
    CartItem component;
    component.productId = FieldText(row->productId);
    component.title = FieldText(row->title);
    component.price = AmountText(RoundToCents(TextToNumber(FieldText(row->price)) * factor));
    component.cartCode = bundle.cartCode;
    component.bundleRef = bundle.productId;
    if (!FitsEntry(shop, component)) continue;
    Fill(*slot, shop, component);
    cartHasItems = true;
    placed = true;
  }
  return placed ? kCartAdded : kCartEmptyBundle;
}

}  // namespace

int CountCartEntries(const CartSlots& cart) {
  int count = 0;
  for (const CartEntry& entry : cart)
    if (!IsFree(entry)) ++count;
  return count;
}

int CartStateOf(const CartSlots& cart, const std::string& vendorId, const std::string& productId) {
  for (const CartEntry& entry : cart) {
    const std::string bundleRef = FieldText(entry.bundleRef);
    const bool sameVendor = FieldText(entry.vendorId) == vendorId;
    if (FieldText(entry.productId) == productId && sameVendor) return bundleRef.empty() ? 1 : 2;
    if (bundleRef.size() > 4 && IsBundleId(productId) && bundleRef == productId && sameVendor) return 1;
  }
  return 0;
}

int AddCartEntry(CartSlots& cart, bool& cartHasItems, const CartShop& shop, const CartItem& item) {
  if (!shop.storeReady) return kCartNotReady;
  if (!shop.loggedIn) return kCartNotLoggedIn;
  if (item.price == "hide") return kCartHiddenPrice;
  if (item.title.size() < 4 || item.price.size() < 4 || item.productId.size() < 4) return kCartInvalid;
  if (FirstWithId(cart, item.productId)) return kCartAlreadyIn;
  if (CountCartEntries(cart) >= kCartSlotCount - 1) return kCartFull;
  if (shop.owns && shop.owns(item.productId)) return kCartOwned;
  if (!FitsEntry(shop, item)) return kCartInvalid;
  if (IsBundleId(item.productId)) return AddBundle(cart, cartHasItems, shop, item);
  CartEntry* slot = FirstFreeSlot(cart);
  if (!slot) return kCartFull;
  Fill(*slot, shop, item);
  cartHasItems = true;
  return kCartAdded;
}

bool RemoveCartEntry(CartSlots& cart, bool& cartHasItems, const std::string& id) {
  std::string target = id;
  for (const CartEntry& entry : cart) {
    if (FieldText(entry.productId) == id && entry.bundleRef[0] != '\0') {
      target = FieldText(entry.bundleRef);
      break;
    }
  }
  bool removed = false;
  if (IsBundleId(target)) {
    for (CartEntry& entry : cart) {
      if (IsFree(entry) || FieldText(entry.bundleRef) != target) continue;
      entry = CartEntry();
      removed = true;
    }
  } else if (CartEntry* found = FirstWithId(cart, id)) {
    const std::string partner = FieldText(found->bundleRef);
    if (!partner.empty()) {
      // A partner that came with a bundle stays with it.
      CartEntry* partnerEntry = FirstWithId(cart, partner);
      if (partnerEntry && !IsBundleId(FieldText(partnerEntry->bundleRef))) *partnerEntry = CartEntry();
    }
    *found = CartEntry();
    removed = true;
  }
  if (CountCartEntries(cart) == 0) cartHasItems = false;
  return removed;
}

void ClearCartSlots(CartSlots& cart) {
  for (CartEntry& entry : cart) entry = CartEntry();
}

const CartEntry* FindCartEntryWithTitle(const CartSlots& cart, const std::string& title) {
  for (const CartEntry& entry : cart)
    if (!IsFree(entry) && FieldText(entry.title) == title) return &entry;
  return nullptr;
}

void RecomputeTax(CartSlots& cart, const std::string& taxRate) {
  for (CartEntry& entry : cart)
    if (!IsFree(entry)) entry.tax = TaxText(entry.price, taxRate);
}

CartTotals SumCart(const CartSlots& cart) {
  CartTotals totals;
  for (const CartEntry& entry : cart) {
    if (IsFree(entry)) continue;
    totals.total += TextToNumber(entry.price);
    totals.taxSum += TextToNumber(entry.tax);
  }
  return totals;
}
