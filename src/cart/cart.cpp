/*
 * Connects the main window's cart controls to the window-free cart rules. ShopOf packs the vendor,
 * account and catalog state into the CartShop that AddCartEntry checks. The public functions pass
 * CartContents' slots and its cartHasItems flag on to the rule functions. The button handlers read
 * and write SelectedProduct.inCart, which RefreshCartButtons and ShowCartPartOfPanel set from the
 * cart, so one of them must have run for the shown product before OnAddToCartButton chooses
 * between adding and removing.
 */
#include "cart/cart.h"

#include "account/account.h"
#include "base/app_message_box.h"
#include "base/controls.h"
#include "cart/coupon.h"
#include "net/reply_text.h"
#include "resource.h"

namespace {

// The returned CartShop borrows from its arguments: owns captures account by reference and
// catalogRows points into catalog. It is therefore only used within the AddToCart call that builds
// it.
CartShop ShopOf(const VendorState& vendor, const AccountState& account, const CatalogState& catalog) {
  CartShop shop;
  shop.storeReady = vendor.storeReady;
  shop.loggedIn = account.loggedIn;
  shop.taxRate = account.taxRate;
  shop.vendorId = vendor.vendorId;
  shop.vendorName = vendor.vendorName;
  shop.catalogRows = &catalog.catalogRows;
  // A product counts as owned only when FindPurchase answers exactly 1; any other answer lets it
  // into the cart.
  shop.owns = [&account](const std::string& productId) {
    return FindPurchase(account, productId, nullptr) == 1;
  };
  return shop;
}

// The catalog record of the shown product, or nullptr when none is shown.
const CatalogProduct* ShownCatalogProduct(const CatalogState& catalog) {
  // selectedProduct is an index into products; a negative index such as -1, or one past the end,
  // gives nullptr instead of reading outside the vector.
  const int index = catalog.selectedProduct;
  if (index < 0 || static_cast<std::size_t>(index) >= catalog.products.size()) return nullptr;
  return &catalog.products[index];
}

bool ShownProductHasCoupon(const CatalogState& catalog) {
  const CatalogProduct* product = ShownCatalogProduct(catalog);
  // An empty couponCode, whose first character is zero, means the product carries no coupon.
  return product && product->couponCode[0] != '\0';
}

void RemoveShownProduct(HWND window, CartContents& contents, SelectedProduct& selected) {
  // The label and inCart only change when an entry actually left the cart; otherwise the button
  // keeps offering Remove.
  if (!RemoveFromCart(contents, selected.productId)) return;
  SetControlText(window, IDC_ADD_TO_CART, "Add to Cart ($" + PriceToAdd(selected) + ")");
  selected.inCart = false;
}

void AddShownProduct(HWND window, const VendorState& vendor, const AccountState& account,
                     CatalogState& catalog, CartContents& contents, SelectedProduct& selected) {
  // Bundles take no coupons, so none is looked up for them.
  if (!ShownProductHasCoupon(catalog) && !IsBundleId(selected.productId))
    LookUpUpgradeCoupon(window, vendor, account, catalog, selected);
  // Read after the coupon lookup, which takes selected by reference and may change it, so that the
  // added price and the button label agree.
  const std::string chosen = PriceToAdd(selected);
  // The product goes in with bundlePartnerId as its bundleRef, which is how RemoveFromCart later
  // takes the partner out along with it.
  const int added = AddToCart(vendor, account, catalog, contents, selected.productId, selected.title, chosen,
                              selected.couponCode, selected.cartCode, selected.bundlePartnerId);
  // Only a bad price and a bundle already in the cart are reported; every other CartAddResult
  // leaves the button as it was, with no message.
  if (added == kCartAdded) {
    SetControlText(window, IDC_ADD_TO_CART, "Remove ($" + chosen + ")");
    selected.inCart = true;
  } else if (added == kCartBadPrice) {
    AppMessageBox(nullptr, window,
                  selected.title +
                      " cannot be added to your cart: the store did not send a valid price for it. Please "
                      "try again later or contact support.",
                  "Cart Error", MB_ICONEXCLAMATION | MB_OK);
  } else if (added == kCartBundleInCart) {
    AppMessageBox(nullptr, window,
                  "Every product of " + selected.title + " that you do not own is already in your cart.",
                  "Important Cart Information", MB_ICONEXCLAMATION | MB_OK);
  }
  // The partner is added whatever the main add returned, with no coupon and an empty bundleRef of
  // its own.
  if (IsDlgButtonChecked(window, IDC_BUNDLE_PRICING) == BST_CHECKED && !selected.bundlePartnerId.empty()) {
    // The partner on its own makes way for the partner at its offer price.
    if (CartState(vendor, contents, selected.bundlePartnerId) == 1)
      RemoveFromCart(contents, selected.bundlePartnerId);
    AddToCart(vendor, account, catalog, contents, selected.bundlePartnerId, selected.bundlePartnerTitle,
              selected.bundlePartnerPrice, "", selected.bundlePartnerCartCode, "");
  }
}

}  // namespace

// The sale price is used only when IsOnSale accepts the pair; otherwise the regular price is used.
std::string PriceToAdd(const SelectedProduct& selected) {
  const std::string& price =
      IsOnSale(selected.salePrice, selected.price) ? selected.salePrice : selected.price;
  // Two decimals, as the cart holds it; a price that is none goes as it is,
  // for the cart to refuse.
  return IsStorePrice(price) ? StorePriceText(price) : price;
}

// CartCount is 0 while the store is not ready, so the button then shows a count of 0 and is
// disabled even when the cart has slots filled.
void RefreshCheckoutButton(HWND window, const VendorState& vendor, const CartContents& contents) {
  const int count = CartCount(vendor, contents);
  SetControlText(window, IDC_CHECKOUT, "Checkout (" + CountText(count) + ") Items");
  EnableControl(window, IDC_CHECKOUT, count > 0);
}

// An entry counts as owned under the same FindPurchase == 1 rule that ShopOf uses when adding.
OwnedRemoval RemoveOwnedFromCart(const AccountState& account, CartContents& contents) {
  return RemoveOwnedCartEntries(contents.cart, contents.cartHasItems, [&account](const std::string& id) {
    return FindPurchase(account, id, nullptr) == 1;
  });
}

void TellOwnedLeftCart(HWND owner, const OwnedRemoval& removal) {
  // Nothing is shown when no entry left the cart.
  if (!removal.Any()) return;
  AppMessageBox(nullptr, owner, OwnedRemovalMessage(removal), "Cart Updated", MB_ICONINFORMATION | MB_OK);
}

int CartCount(const VendorState& vendor, const CartContents& contents) {
  return vendor.storeReady ? CountCartEntries(contents.cart) : 0;
}

int CartState(const VendorState& vendor, const CartContents& contents, const std::string& productId) {
  return CartStateOf(contents.cart, vendor.vendorId, productId);
}

int AddToCart(const VendorState& vendor, const AccountState& account, const CatalogState& catalog,
              CartContents& contents, const std::string& productId, const std::string& title,
              const std::string& price, const std::string& couponCode, const std::string& cartCode,
              const std::string& bundleRef) {
  // The six strings go into a CartItem by aggregate initialisation, so their order must follow
  // CartItem's member order.
  return AddCartEntry(contents.cart, contents.cartHasItems, ShopOf(vendor, account, catalog),
                      {productId, title, price, couponCode, cartCode, bundleRef});
}

bool RemoveFromCart(CartContents& contents, const std::string& id) {
  return RemoveCartEntry(contents.cart, contents.cartHasItems, id);
}

void ClearCart(CartContents& contents) { ClearCartSlots(contents.cart); }

bool CartFollowsAccount(const AccountState& account, CartContents& contents) {
  // Only account numbers are compared, so the same account logging in again keeps its cart.
  if (contents.accountNumber == account.accountNumber) return false;
  contents.accountNumber = account.accountNumber;
  ClearCart(contents);
  contents.cartHasItems = false;
  contents.cartTotal = 0;
  contents.cartTaxText.clear();
  return true;
}

bool FindCartEntryByTitle(const CartContents& contents, const std::string& title, std::string* productId,
                          std::string* bundleRef) {
  const CartEntry* entry = FindCartEntryWithTitle(contents.cart, title);
  // When several entries share a title, the first slot in list order is used. Either output
  // pointer may be null to skip that field.
  if (!entry) return false;
  if (productId) *productId = FieldText(entry->productId);
  if (bundleRef) *bundleRef = FieldText(entry->bundleRef);
  return true;
}

void RecomputeCartTax(const AccountState& account, CartContents& contents) {
  RecomputeTax(contents.cart, account.taxRate);
}

void RefreshCartButtons(HWND window, const VendorState& vendor, const CartContents& contents,
                        SelectedProduct& selected) {
  const std::string shown = PriceToAdd(selected);
  // State 1 and state 2 both count as in the cart, so a product held through a bundle also shows
  // Remove.
  selected.inCart = CartState(vendor, contents, selected.productId) > 0;
  SetControlText(window, IDC_ADD_TO_CART, (selected.inCart ? "Remove ($" : "Add to Cart ($") + shown + ")");
  RefreshCheckoutButton(window, vendor, contents);
}

void ShowCartPartOfPanel(HWND window, const VendorState& vendor, const CartContents& contents,
                         const CatalogProduct& product, SelectedProduct& selected) {
  // The state is looked up by the catalog product's id rather than selected.productId. inCart is
  // set before PlanPriceTexts so that the planned button text matches it.
  selected.inCart = CartState(vendor, contents, FieldText(product.productId)) > 0;
  const PriceTexts texts = PlanPriceTexts(product, selected, selected.inCart);
  SetControlText(window, IDC_SALE_TEXT, texts.saleLine);
  SetControlText(window, IDC_ADD_TO_CART, texts.button);
  EnableControl(window, IDC_CHECKOUT, CartCount(vendor, contents) > 0);
}

void OnAddToCartButton(HWND window, const VendorState& vendor, const AccountState& account,
                       CatalogState& catalog, CartContents& contents, SelectedProduct& selected) {
  // The choice rests on inCart, which RefreshCartButtons, ShowCartPartOfPanel and the add and
  // remove paths keep in step with the cart; the cart itself is not checked again here.
  if (selected.inCart) {
    RemoveShownProduct(window, contents, selected);
  } else {
    AddShownProduct(window, vendor, account, catalog, contents, selected);
  }
  // The label is refreshed after either path, since a bundle or a partner add can change the count
  // by more than one.
  RefreshCheckoutButton(window, vendor, contents);
}

void OnBundlePricingBox(HWND window, const SelectedProduct& selected) {
  // Unticking says nothing. The offer only takes effect at the next Add to Cart, when
  // AddShownProduct reads the box.
  if (IsDlgButtonChecked(window, IDC_BUNDLE_PRICING) != BST_CHECKED) return;
  AppMessageBox(nullptr, window,
                "When you select Add to Cart we will also add " + selected.bundlePartnerTitle +
                    " at a discounted price of $" + selected.bundlePartnerPrice +
                    ". Note that if you remove " + selected.title + " from your cart " +
                    selected.bundlePartnerTitle + " will also be removed.",
                "Important Cart Information", MB_ICONEXCLAMATION | MB_OK);
}
