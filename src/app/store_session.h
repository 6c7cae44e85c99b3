// The one process-wide state of the storefront, owned by the main window:
// each subsystem's own state, composed. Only the top floor sees it whole;
// every operation below takes the parts it reads and writes.
#pragma once

#include "account/account_state.h"
#include "base/app_window.h"
#include "cart/cart_contents.h"
#include "cart/checkout_state.h"
#include "catalog/catalog_state.h"
#include "download/download_state.h"
#include "net/vendor_state.h"
#include "notices/notice_state.h"
#include "product/product_page_state.h"

struct StoreSession {
  AppWindow window;
  bool windowInitialised = false;
  VendorState vendor;
  AccountState account;
  CatalogState catalog;
  ProductPageState page;
  CartContents cartContents;
  CheckoutState checkout;
  DownloadState downloads;
  NoticeState notices;
};

// The session of this process.
StoreSession& TheSession();
