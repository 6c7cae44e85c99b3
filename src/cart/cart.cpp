#include "cart/cart.h"

#include <windows.h>

#include "account/account.h"
#include "app/store_session.h"
#include "cart/coupon.h"
#include "net/reply_text.h"
#include "resource.h"
#include "ui/app_message_box.h"

namespace {

CartShop ShopOf(const StoreSession& session) {
  CartShop shop;
  shop.storeReady = session.storeReady;
  shop.loggedIn = session.loggedIn;
  shop.taxRate = session.taxRate;
  shop.vendorId = session.vendorId;
  shop.vendorName = session.vendorName;
  shop.catalogRows = &session.catalogRows;
  shop.owns = [&session](const std::string& productId) {
    return FindPurchase(session, productId, nullptr) == 1;
  };
  return shop;
}

void SetText(HWND window, int id, const std::string& text) { SetDlgItemTextA(window, id, text.c_str()); }

void RefreshCheckoutButton(const StoreSession& session) {
  const int count = CartCount(session);
  SetText(session.mainWindow, IDC_CHECKOUT, "Checkout (" + CountText(count) + ") Items");
  EnableWindow(GetDlgItem(session.mainWindow, IDC_CHECKOUT), count > 0 ? TRUE : FALSE);
}

// The catalog record of the shown product, or nullptr when none is shown.
const CatalogProduct* ShownCatalogProduct(const StoreSession& session) {
  const int index = session.selectedProduct;
  if (index < 0 || static_cast<std::size_t>(index) >= session.products.size()) return nullptr;
  return &session.products[index];
}

bool ShownProductHasCoupon(const StoreSession& session) {
  const CatalogProduct* product = ShownCatalogProduct(session);
  return product && product->couponCode[0] != '\0';
}

void RemoveShownProduct(StoreSession& session) {
  SelectedProduct& selected = session.selected;
  if (!RemoveFromCart(session, selected.productId)) return;
  SetText(session.mainWindow, IDC_ADD_TO_CART, "Add to Cart ($" + PriceToAdd(selected) + ")");
  selected.inCart = false;
}

void AddShownProduct(StoreSession& session) {
  SelectedProduct& selected = session.selected;
  // Bundles take no coupons, so none is looked up for them.
  if (!ShownProductHasCoupon(session) && !IsBundleId(selected.productId)) LookUpUpgradeCoupon(session);
  const std::string chosen = PriceToAdd(selected);
  if (AddToCart(session, selected.productId, selected.title, chosen, selected.couponCode,
                selected.cartCode, selected.bundlePartnerId) == kCartAdded) {
    SetText(session.mainWindow, IDC_ADD_TO_CART, "Remove ($" + chosen + ")");
    selected.inCart = true;
  }
  if (IsDlgButtonChecked(session.mainWindow, IDC_BUNDLE_PRICING) == BST_CHECKED &&
      !selected.bundlePartnerId.empty()) {
    // The partner on its own makes way for the partner at its offer price.
    if (CartState(session, selected.bundlePartnerId) == 1) RemoveFromCart(session, selected.bundlePartnerId);
    AddToCart(session, selected.bundlePartnerId, selected.bundlePartnerTitle, selected.bundlePartnerPrice,
              "", selected.bundlePartnerCartCode, "");
  }
}

}  // namespace

std::string PriceToAdd(const SelectedProduct& selected) {
  return IsOnSale(selected.salePrice, selected.price) ? selected.salePrice : selected.price;
}

int CartCount(const StoreSession& session) {
  return session.storeReady ? CountCartEntries(session.cart) : 0;
}

int CartState(const StoreSession& session, const std::string& productId) {
  return CartStateOf(session.cart, session.vendorId, productId);
}

int AddToCart(StoreSession& session, const std::string& productId, const std::string& title,
              const std::string& price, const std::string& couponCode, const std::string& cartCode,
              const std::string& bundleRef) {
  return AddCartEntry(session.cart, session.cartHasItems, ShopOf(session),
                      {productId, title, price, couponCode, cartCode, bundleRef});
}

bool RemoveFromCart(StoreSession& session, const std::string& id) {
  return RemoveCartEntry(session.cart, session.cartHasItems, id);
}

void ClearCart(StoreSession& session) { ClearCartSlots(session.cart); }

bool FindCartEntryByTitle(const StoreSession& session, const std::string& title,
                          std::string* productId, std::string* bundleRef) {
  const CartEntry* entry = FindCartEntryWithTitle(session.cart, title);
  if (!entry) return false;
  if (productId) *productId = FieldText(entry->productId);
  if (bundleRef) *bundleRef = FieldText(entry->bundleRef);
  return true;
}

void RecomputeCartTax(StoreSession& session) { RecomputeTax(session.cart, session.taxRate); }

void RefreshCartButtons(StoreSession& session) {
  SelectedProduct& selected = session.selected;
  const std::string shown = PriceToAdd(selected);
  selected.inCart = CartState(session, selected.productId) > 0;
  SetText(session.mainWindow, IDC_ADD_TO_CART,
          (selected.inCart ? "Remove ($" : "Add to Cart ($") + shown + ")");
  RefreshCheckoutButton(session);
}

void OnAddToCartButton(StoreSession& session) {
  if (session.selected.inCart) {
    RemoveShownProduct(session);
  } else {
    AddShownProduct(session);
  }
  RefreshCheckoutButton(session);
}

void OnBundlePricingBox(StoreSession& session) {
  if (IsDlgButtonChecked(session.mainWindow, IDC_BUNDLE_PRICING) != BST_CHECKED) return;
  const SelectedProduct& selected = session.selected;
  AppMessageBox(nullptr, session.mainWindow,
                "When you select Add to Cart we will also add " + selected.bundlePartnerTitle +
                    " at a discounted price of $" + selected.bundlePartnerPrice +
                    ". Note that if you remove " + selected.title + " from your cart " +
                    selected.bundlePartnerTitle + " will also be removed.",
                "Important Cart Information", MB_ICONEXCLAMATION | MB_OK);
}
