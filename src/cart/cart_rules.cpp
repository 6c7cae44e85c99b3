/*
 * Keeps the cart as a set of slots; a slot whose productId starts with a zero character is free.
 * AddCartEntry checks the shop, the price and the room left before it fills the first free slot,
 * or it passes a bundle id to AddBundle, which adds each component at the bundle's discount. An
 * entry's bundleRef links it to the bundle it came with or, for a plain product, to a partner
 * added with it. otherBundles records further bundles that share an entry already in the cart, and
 * RemoveCartEntry and RemoveOwnedCartEntries follow both links so that linked entries leave
 * together.
 */
#include "cart/cart_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "catalog/money_text.h"
#include "net/reply_text.h"
#include "product/selected_product.h"

namespace {

// The limit is strictly less than Width, leaving room for the char field's terminating zero: a
// 16-wide field takes at most 15 characters.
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
  // Rows whose hidden field is anything other than exactly No are ignored; when several visible
  // rows share an id, the later row wins.
  for (const CatalogRow& row : *rows)
    if (FieldText(row.productId) == productId && FieldText(row.hidden) == "No") found = &row;
  return found;
}

void Fill(CartEntry& entry, const CartShop& shop, const CartItem& item) {
  CopyField(entry.productId, item.productId);
  CopyField(entry.title, item.title);
  // The price string is kept as given, unlike the fixed char fields, and the tax is worked out
  // from it at the shop's rate when the entry is filled.
  entry.price = item.price;
  CopyField(entry.couponCode, item.couponCode);
  entry.tax = TaxText(item.price, shop.taxRate);
  CopyField(entry.cartCode, item.cartCode);
  CopyField(entry.vendorId, shop.vendorId);
  CopyField(entry.vendorName, shop.vendorName);
  CopyField(entry.bundleRef, item.bundleRef);
}

bool FitsEntry(const CartShop& shop, const CartItem& item) {
  // A default CartEntry only supplies the field widths; a value that is too long refuses the whole
  // item instead of being cut.
  const CartEntry& e = CartEntry();
  return Fits(e.productId, item.productId) && Fits(e.title, item.title) &&
         Fits(e.couponCode, item.couponCode) && Fits(e.cartCode, item.cartCode) &&
         Fits(e.vendorId, shop.vendorId) && Fits(e.vendorName, shop.vendorName) &&
         Fits(e.bundleRef, item.bundleRef);
}

// A component at the bundle's discount, never above what it costs alone;
// empty when its catalog price is not a store price ("legacy", "beta",
// "free", "hide" or no number).
std::string ComponentPrice(const CatalogRow& row, double factor) {
  // Example: a catalog price of 20.00 with a 30 percent offer gives 20.00 × 0.70 = 14.00. If
  // AlonePrice gives 12.00, the component goes in at 12.00, because the smaller value is taken.
  const std::string alone = AlonePrice(FieldText(row.price), FieldText(row.salePrice));
  if (alone.empty()) return alone;
  const double discounted = RoundToCents(TextToNumber(FieldText(row.price)) * factor);
  return AmountText(std::min(discounted, TextToNumber(alone)));
}

// The bundle's components go into free slots at the bundle discount.
int AddBundle(CartSlots& cart, bool& cartHasItems, const CartShop& shop, const CartItem& bundle) {
  // The offer is read from the bundle's last visible catalog row as percent|id,id,... For example,
  // 25|A1,B2 gives a factor of 0.75 for components A1 and B2.
  const CatalogRow* bundleRow = LastVisibleRow(shop.catalogRows, bundle.productId);
  const std::string offer = bundleRow ? FieldText(bundleRow->bundleOffer) : std::string();
  const std::vector<std::string> parts = SplitText(offer, '|');
  int percent = 0;
  try {
    percent = ParseInt32(parts[0]);
  } catch (const std::exception&) {
    // A percent that cannot be parsed refuses the bundle before any slot changes.
    return kCartInvalid;
  }
  // More than 100 percent off would put negative prices in the cart.
  if (percent > 100) return kCartInvalid;
  const double factor = (100 - percent) / 100.0;
  const std::vector<std::string> components =
      parts.size() > 1 ? SplitText(parts[1], ',') : std::vector<std::string>();

  // Priced first, so that a component without a store price refuses the
  // bundle before anything goes in.
  struct Planned {
    const CatalogRow* row;
    std::string price;
    CartEntry* heldEntry;  // already in the cart: the bundle holds it too
  };
  std::vector<Planned> planned;
  for (const std::string& id : components) {
    // Empty ids and owned components are left out, and so is any id found neither in the catalog
    // nor in the cart.
    if (id.empty() || (shop.owns && shop.owns(id))) continue;
    const CatalogRow* row = LastVisibleRow(shop.catalogRows, id);
    CartEntry* inCart = FirstWithId(cart, id);
    if (!row && !inCart) continue;
    // A component that is only in the cart has no catalog row, so its planned price stays empty.
    const std::string price = row ? ComponentPrice(*row, factor) : std::string();
    if (row && price.empty()) return kCartBadPrice;
    planned.push_back({row, price, inCart});
  }

  bool placed = false;
  bool heldOnly = false;
  for (const Planned& component : planned) {
    // Already in the cart, on its own or with another bundle: it stays as it
    // is and is not charged twice.
    if (component.heldEntry) {
      heldOnly = true;
      continue;
    }
    CartEntry* slot = FirstFreeSlot(cart);
    if (!slot) return kCartNoSlotForBundle;
    CartItem item;
    item.productId = FieldText(component.row->productId);
    item.title = FieldText(component.row->title);
    item.price = component.price;
    item.cartCode = bundle.cartCode;
    item.bundleRef = bundle.productId;
    // A component whose fields do not fit is skipped, and the rest of the bundle still goes in.
    if (!FitsEntry(shop, item)) continue;
    Fill(*slot, shop, item);
    cartHasItems = true;
    placed = true;
  }
  // Nothing placed means either that every remaining component was already in the cart, or that
  // none could be placed.
  if (!placed) return heldOnly ? kCartBundleInCart : kCartEmptyBundle;
  // The entries it shares with the cart stay while this bundle is in it.
  for (const Planned& component : planned) {
    // A held entry with an empty price gets no BundleHold, so nothing records that this bundle
    // shares it.
    if (!component.heldEntry || component.price.empty()) continue;
    // Each BundleHold keeps the component's price and tax under this bundle, which RemoveCartEntry
    // falls back to when the entry's current bundle leaves.
    component.heldEntry->otherBundles.push_back(
        {bundle.productId, component.price, TaxText(component.price, shop.taxRate)});
  }
  return kCartAdded;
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
    // Slots are checked in order and the first match decides. A component's own id gives 2 because
    // it carries a bundleRef, and a bundle id gives 1 once any slot names it as bundleRef.
    if (FieldText(entry.productId) == productId && sameVendor) return bundleRef.empty() ? 1 : 2;
    if (bundleRef.size() > 4 && IsBundleId(productId) && bundleRef == productId && sameVendor) return 1;
  }
  return 0;
}

int AddCartEntry(CartSlots& cart, bool& cartHasItems, const CartShop& shop, const CartItem& item) {
  // The checks run in this order and the first failure sets the result: store, login, hidden
  // price, short title or id, price text, duplicate, room, ownership, then field widths.
  if (!shop.storeReady) return kCartNotReady;
  if (!shop.loggedIn) return kCartNotLoggedIn;
  if (item.price == "hide") return kCartHiddenPrice;
  // Titles and ids shorter than 4 characters are refused.
  if (item.title.size() < 4 || item.productId.size() < 4) return kCartInvalid;
  // Only a price a shop can charge goes in, written with two decimals.
  CartItem priced = item;
  priced.price = StorePriceText(item.price);
  if (priced.price.empty()) return kCartBadPrice;
  if (FirstWithId(cart, item.productId)) return kCartAlreadyIn;
  // Any add is refused once kCartSlotCount - 1 or more slots are taken. A bundle's components then
  // only need free slots, so they may fill the last one.
  if (CountCartEntries(cart) >= kCartSlotCount - 1) return kCartFull;
  if (shop.owns && shop.owns(item.productId)) return kCartOwned;
  if (!FitsEntry(shop, item)) return kCartInvalid;
  // A bundle id never occupies a slot itself: AddBundle prices and places its components, and the
  // bundle's own price is not used.
  if (IsBundleId(item.productId)) return AddBundle(cart, cartHasItems, shop, priced);
  CartEntry* slot = FirstFreeSlot(cart);
  if (!slot) return kCartFull;
  Fill(*slot, shop, priced);
  cartHasItems = true;
  return kCartAdded;
}

bool RemoveCartEntry(CartSlots& cart, bool& cartHasItems, const std::string& id) {
  std::string target = id;
  // Given a component, or a product with a partner, the target becomes the id in that entry's
  // bundleRef.
  for (const CartEntry& entry : cart) {
    if (FieldText(entry.productId) == id && entry.bundleRef[0] != '\0') {
      target = FieldText(entry.bundleRef);
      break;
    }
  }
  bool removed = false;
  // For a bundle, every entry first loses any hold by that bundle. Entries whose bundleRef names
  // the bundle then leave, unless another bundle still holds them.
  if (IsBundleId(target)) {
    for (CartEntry& entry : cart) {
      if (IsFree(entry)) continue;
      std::vector<BundleHold>& holds = entry.otherBundles;
      holds.erase(std::remove_if(holds.begin(), holds.end(),
                                 [&target](const BundleHold& hold) { return hold.bundleId == target; }),
                  holds.end());
      if (FieldText(entry.bundleRef) != target) continue;
      removed = true;
      if (holds.empty()) {
        entry = CartEntry();
        continue;
      }
      // Another bundle in the cart holds it: it stays, at that bundle's price.
      CopyField(entry.bundleRef, holds.front().bundleId);
      // The first remaining hold takes over: its bundle, price and tax replace the entry's own,
      // and the hold leaves the list.
      entry.price = holds.front().price;
      entry.tax = holds.front().tax;
      holds.erase(holds.begin());
    }
  } else if (CartEntry* found = FirstWithId(cart, id)) {
    const std::string partner = FieldText(found->bundleRef);
    if (!partner.empty()) {
      // A partner that came with a bundle stays with it.
      CartEntry* partnerEntry = FirstWithId(cart, partner);
      // The partner is cleared only when its own bundleRef does not name a bundle.
      if (partnerEntry && !IsBundleId(FieldText(partnerEntry->bundleRef))) *partnerEntry = CartEntry();
    }
    *found = CartEntry();
    removed = true;
  }
  // Whatever was removed, a cart with no occupied slot clears cartHasItems.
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
  for (CartEntry& entry : cart) {
    if (IsFree(entry)) continue;
    // Tax is recomputed for the current price and for every BundleHold, so a fallback taken after
    // a bundle leaves uses the new rate.
    entry.tax = TaxText(entry.price, taxRate);
    for (BundleHold& hold : entry.otherBundles) hold.tax = TaxText(hold.price, taxRate);
  }
}

OwnedRemoval RemoveOwnedCartEntries(CartSlots& cart, bool& cartHasItems,
                                    const std::function<bool(const std::string& productId)>& owns) {
  OwnedRemoval removal;
  // Without an owns function nothing is checked and nothing is removed.
  if (!owns) return removal;
  for (CartEntry& entry : cart) {
    if (IsFree(entry) || !owns(FieldText(entry.productId))) continue;
    removal.ownedTitles.push_back(FieldText(entry.title));
    if (IsBundleId(FieldText(entry.bundleRef))) {
      // A bundle without an owned component keeps its discount, as when it
      // was added after the purchase.
      entry = CartEntry();
      continue;
    }
    // The copy taken before the removal lets the loop below find, slot by slot, which entries this
    // removal freed besides the owned one itself.
    const CartSlots before = cart;
    const CartEntry* const self = &entry;
    RemoveCartEntry(cart, cartHasItems, FieldText(entry.productId));
    for (std::size_t i = 0; i < cart.size(); ++i) {
      if (&cart[i] == self || IsFree(before[i]) || !IsFree(cart[i])) continue;
      std::vector<std::string>& titles =
          owns(FieldText(before[i].productId)) ? removal.ownedTitles : removal.alongTitles;
      titles.push_back(FieldText(before[i].title));
    }
  }
  if (CountCartEntries(cart) == 0) cartHasItems = false;
  return removal;
}

std::string OwnedRemovalMessage(const OwnedRemoval& removal) {
  std::string text =
      "These products were removed from your cart because they are already in your library:\r\n";
  for (const std::string& title : removal.ownedTitles) text += "\r\n" + title;
  if (!removal.alongTitles.empty()) {
    text += "\r\n\r\nThese offers came with them and were removed too:\r\n";
    for (const std::string& title : removal.alongTitles) text += "\r\n" + title;
  }
  return text;
}

CartTotals SumCart(const CartSlots& cart) {
  CartTotals totals;
  for (const CartEntry& entry : cart) {
    if (IsFree(entry)) continue;
    // Prices and taxes are summed as numbers read from their texts; only the price each entry
    // currently carries counts, not its BundleHold prices.
    totals.total += TextToNumber(entry.price);
    totals.taxSum += TextToNumber(entry.tax);
  }
  return totals;
}
