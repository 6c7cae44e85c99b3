// The one process-wide state of the storefront, owned by the main window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/drawn_image.h"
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
  bool shoppingEnabled = false;

  // Cart. Set by the cart dialog: everything may be bought again as a gift.
  bool giftMode = false;

  // Notices.
  std::string notificationId;
  std::string notificationText;
};

// The session of this process.
StoreSession& TheSession();
