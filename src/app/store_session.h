// The one process-wide state of the storefront, owned by the main window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/drawn_image.h"
#include "cart/cart_rules.h"
#include "catalog/catalog_records.h"
#include "download/selected_product.h"
#include "download/download_files.h"

struct StoreSession {
  // Main window.
  HINSTANCE instance = nullptr;
  HWND mainWindow = nullptr;
  bool noticeCheckDone = false;
  bool windowInitialised = false;

  // Vendor, settings and the catalog in the list.
  std::string vendorName;
  std::string vendorId;
  std::string vendorPassword;
  std::string versionText = " (Version 2.0.2.9";
  std::string downloadFolder;
  int productCount = 0;
  std::vector<CatalogProduct> products;
  int selectedProduct = 0;
  HWND productListView = nullptr;
  bool listColumnsCreated = false;
  std::string vendorParams;
  std::string currencySymbol;
  bool storeReady = false;
  // The copies of the vendor id and password that store requests carry.
  std::string requestVendorId;
  std::string requestVendorPassword;

  // The last catalog reply.
  std::vector<std::string> replyRecords;
  std::vector<CatalogRow> catalogRows;
  bool catalogLoaded = false;
  std::string requestBody;

  // Product panel.
  int shownListItem = 0;
  int listRowNow = 0;
  std::string productSupportUrl;
  SelectedProduct selected;
  DrawnImage productImage;  // drawn in control 1119 at (0, 0)
  DrawnImage logoImage;     // drawn at (10, 4) of the main window

  // Downloaded-file records.
  std::string fallbackPath;
  std::string dataFilePath;
  std::string chosenFileName;

  // Download control.
  int downloadAttempt = 0;
  // From the start of a download until the window has handled its end.
  bool downloadInHand = false;
  // The customer pressed Cancel: whatever ends the download is a Cancel.
  bool downloadCanceled = false;
  // A store refresh redrew the panel while the download ran: its end shows
  // the panel of the product now selected.
  bool panelRedrawnDuringDownload = false;
  std::string fileLinkReply;
  bool completionSeen = false;
  DownloadTarget downloadTarget;

  // Login.
  std::string customerEmail;
  std::string customerPassword;
  bool loggedIn = false;
  bool accountKnown = false;
  bool accountVerified = false;
  std::string customerFirstName;
  std::string taxRate;
  // Element 0 is the account summary, then one purchase record per element.
  std::vector<std::string> purchases;
  char welcomeName[150] = {};
  bool loginDialogOpen = false;
  bool accountDialogOpen = false;  // Edit Account opens no second one
  bool shoppingEnabled = false;

  // Cart. Set by the cart dialog: everything may be bought again as a gift.
  bool giftMode = false;
  // The cart's slots in list order (cart/cart.h); cartHasItems is set by an
  // add and cleared when the cart is left empty. The cart dialog computes
  // the total and the tax text that checkout shows.
  CartSlots cart{};
  bool cartHasItems = false;
  double cartTotal = 0;
  std::string cartTaxText;

  // Notices.
  std::string notificationId;
  std::string notificationText;

  // Checkout (cart/checkout.h). The card fields hold the card only during a
  // purchase attempt; they are wiped after it and when the dialog ends.
  std::string productList;   // "&productlist=" and one record per cart entry
  std::string subtotalText;  // the subtotal; "$" and the total once the dialog is open
  std::string summaryText;
  std::string cardNumber;
  std::string cardExpiry;
  std::string cardCode;
  std::string cardName;
  std::string purchaseReply;  // the last purchase or PayPal reply
  int purchaseReplyLength = 0;
  int checkoutStaysOpen = 0;  // 1 after a failed attempt, 2 after Cancel
  bool purchaseRequestSent = false;
  std::string payPalSession;  // the PayPal token; a usable one has 16 characters
};

// The session of this process.
StoreSession& TheSession();
