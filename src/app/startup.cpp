/*
 * Sets up the vendor's request parameters, reloads the whole store into the main window and lets
 * the customer change the download folder. RefreshStore works in a fixed order. First come the
 * vendor values from the built-in configuration and InitVendorParams, which may load saved
 * credentials. Then the login, dropping another account's cart, the download folder, and the
 * catalog fetch and its outcome. Last, it rebuilds the category combo, list columns, product list
 * and selection. A replacement folder browser can be set through SetFolderBrowserHook; without one
 * the shell's folder dialog is used.
 */
#include "app/startup.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>

#include "account/account.h"
#include "account/purchase_records.h"
#include "app/store_session.h"
#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/settings.h"
#include "base/win_handles.h"
#include "cart/cart.h"
#include "catalog/catalog.h"
#include "catalog/product_list_plan.h"
#include "download/download_control.h"
#include "net/reply_text.h"
#include "net/vendor_configuration.h"
#include "product/product_panel.h"
#include "resource.h"

namespace {

// Copies the whole fixed-size field and removes every NUL byte, so a zero-padded field yields only
// its text; NULs in the middle are removed too, joining the pieces on either side.
template <std::size_t Length>
std::string VendorValue(const char (&field)[Length]) {
  std::string text(field, Length);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return text;
}

std::string RoamingAppDataFolder() {
  char path[MAX_PATH] = {};
  // Empty when the shell cannot supply the folder.
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
    return std::string();
  return path;
}

std::string BrowseWithShell(HWND owner) {
  // COM is held only for the length of this browse.
  const ComInitialisation com;
  BROWSEINFOA browse = {};
  browse.hwndOwner = owner;
  browse.lpszTitle = "Select a folder...";
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  std::string chosen;
  // Null when the customer cancels; the item list is freed whether or not a path could be read
  // from it.
  if (LPITEMIDLIST item = SHBrowseForFolderA(&browse)) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(item, path)) chosen = path;
    CoTaskMemFree(item);
  }
  return chosen;
}

// The function-local static stays empty until SetFolderBrowserHook gives it a browser.
FolderBrowser& FolderBrowserHook() {
  static FolderBrowser browser;
  return browser;
}

const char kNoLoginMessage[] =
    "We could not log you into your Kestrum account. Please select the Login option in the main "
    "screen.";

}  // namespace

int InitVendorParams(VendorState& vendor, AccountState& account, const std::string& vendorName,
                     const std::string& vendorId, const std::string& vendorPassword) {
  // Rejects an empty name or password, or an id shorter than six characters.
  if (vendorName.empty() || vendorId.size() < 6 || vendorPassword.empty()) return -1;
  vendor.requestVendorId = vendorId;
  vendor.requestVendorPassword = vendorPassword;
  // Only the name goes through FormEncode; the id and password are appended as given, and the
  // channel is always "0".
  vendor.vendorParams = "&vendor=" + FormEncode(vendorName) + "&vendorid=" + vendorId +
                        "&vendorpwd=" + vendorPassword + "&channel=" + "0";
  // Saved credentials are loaded only when the account lacks a usable pair, so credentials already
  // held this run are kept.
  if (account.customerEmail.size() < kMinEmailLength || account.customerPassword.size() < kMinPasswordLength)
    LoadCredentials(account);
  vendor.currencySymbol = "$";
  vendor.storeReady = true;
  return 1;
}

void RefreshStore(StoreSession& session) {
  const HWND window = session.window.mainWindow;
  VendorState& vendor = session.vendor;
  CatalogState& catalog = session.catalog;
  // These are re-read from the built-in configuration on every refresh.
  vendor.vendorName = VendorValue(kVendorConfiguration.name);
  vendor.vendorId = VendorValue(kVendorConfiguration.id);
  vendor.vendorPassword = VendorValue(kVendorConfiguration.password);
  // The open parenthesis starts the version part that is appended to the window title below.
  vendor.versionText = std::string(" (Version ") + kVendorConfiguration.version;

  // PostQuitMessage only queues the quit; the return stops the rest of this refresh.
  if (InitVendorParams(vendor, session.account, vendor.vendorName, vendor.vendorId, vendor.vendorPassword) !=
      1) {
    AppMessageBox(nullptr, nullptr, "Error: Could not initialize cart.", "", MB_ICONEXCLAMATION);
    PostQuitMessage(0);
    return;
  }

  // A refused login does not stop the refresh: the catalog still loads, with Login enabled and the
  // account actions disabled.
  if (!RefreshLoginState(session.window, vendor, session.account)) {
    AppMessageBox(nullptr, window, kNoLoginMessage, "", MB_ICONEXCLAMATION);
    EnableControls(window, {IDC_LOGIN}, true);
    EnableControls(window, {IDC_LOGOUT, IDC_EDIT_ACCOUNT, IDC_APPLY_COUPON, IDC_ADD_TO_CART}, false);
  }
  // Another account logged in (after a refused login, or one created): the
  // previous one's cart goes, and what the panel showed of it.
  if (CartFollowsAccount(session.account, session.cartContents)) {
    ShowNoProduct(window, session.page);
    // The progress of a download in hand stays on screen.
    if (!session.downloads.downloadInHand) ShowNoDownloadProgress(window);
    RefreshCartButtons(window, vendor, session.cartContents, session.page.selected);
  }

  std::string folder;
  ReadSetting("FolderPath", folder);
  // A saved FolderPath wins; with none, the roaming application data folder is used.
  session.downloads.downloadFolder = folder.empty() ? RoamingAppDataFolder() : folder;

  // productCount holds either the number of products or one of the kCatalog result codes.
  catalog.productCount = FetchCatalog(vendor, catalog);
  switch (catalog.productCount) {
    case kCatalogOldVersion:
      AppMessageBox(nullptr, window,
                    "You are using an outdated version of this application. Please get the latest "
                    "version and try again.",
                    "New Version Required", MB_ICONEXCLAMATION);
      PostQuitMessage(0);
      return;
    case kCatalogWebPage:
      AppMessageBox(nullptr, window,
                    "There are currently no products configured for the selected store, or the "
                    "store may be disabled.",
                    "No Products Available", MB_ICONEXCLAMATION);
      // A store that answers with a web page ends the program, as an outdated version does.
      PostQuitMessage(0);
      return;
    case kCatalogEmpty:
      ShowOwnedProductControls(window, false);
      EnableControls(window,
                     {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_READ_MORE, IDC_PRODUCT_SUPPORT,
                      IDC_PRODUCT_TITLE, IDC_PRODUCT_INFO},
                     false);
      break;
    default:
      // Back from an empty catalog: what it disabled works again.
      if (catalog.productCount >= 1)
        EnableControls(window, {IDC_READ_MORE, IDC_PRODUCT_SUPPORT, IDC_PRODUCT_TITLE, IDC_PRODUCT_INFO},
                       true);
      break;
  }

  SetWindowTextA(window, ("Kestrum QS-Agent for " + vendor.vendorName + vendor.versionText).c_str());
  catalog.products.clear();
  // An index into the old products names nothing now; the fill below sets
  // it to the product it shows.
  catalog.selectedProduct = -1;

  const HWND combo = GetDlgItem(window, IDC_CATEGORY_FILTER);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  // The combo starts each refresh with these three fixed entries, the first one selected.
  for (const char* entry : {kAllCategories, kMyLibrary, kCategorySeparatorEntry})
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  SendMessageA(combo, CB_SETCURSEL, 0, 0);

  catalog.productListView = GetDlgItem(window, IDC_PRODUCT_LIST);
  ListView_DeleteAllItems(catalog.productListView);
  // Columns are inserted only until listColumnsCreated is set, which happens at the end of the
  // refresh.
  if (!catalog.listColumnsCreated) {
    ListView_SetExtendedListViewStyle(catalog.productListView, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    const struct {
      const char* header;
      int width;
    } columns[] = {{"Product", 380}, {"Category", 98}, {"Price", 62}};
    for (int i = 0; i < 3; ++i) {
      LVCOLUMNA column = {};
      column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      column.fmt = LVCFMT_LEFT;
      column.cx = columns[i].width;
      column.pszText = const_cast<char*>(columns[i].header);
      column.iSubItem = i;
      SendMessageA(catalog.productListView, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
  }

  // A negative code gives an empty vector, so the loop below does nothing.
  catalog.products.resize(std::max(catalog.productCount, 0));
  for (int i = 0; i < catalog.productCount; ++i) MakeCatalogProduct(catalog, i, catalog.products[i]);

  // The purchases just read are what the account owns: nothing of it stays
  // in the cart to be charged again. They also settle a purchase whose
  // outcome was unknown (a gift buys vouchers, which they cannot tell).
  const OwnedRemoval ownedRemoval = RemoveOwnedFromCart(session.account, session.cartContents);
  RefreshCheckoutButton(window, vendor, session.cartContents);
  // A logged-in reload outside gift mode clears the unknown-outcome flag; in gift mode the flag
  // stays as it was.
  if (session.account.loggedIn && !session.account.giftMode) session.checkout.outcomeUnknown = false;

  FillProductList(window, catalog, session.account, "");

  // Nothing listed (an empty catalog, or nothing of it for this customer):
  // nothing of the product shown before can be bought.
  if (catalog.productCount < 1 || ListView_GetItemCount(catalog.productListView) == 0) {
    ShowOwnedProductControls(window, false);
    ShowWindow(GetDlgItem(window, IDC_BUNDLE_PRICING), SW_HIDE);
    EnableControls(window, {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT}, false);
  }

  // The row the panel shows, never a second one: the list takes several.
  SetFocus(catalog.productListView);
  // The remembered row is reselected only while it is still within the list; a row past a shorter
  // list is left unselected.
  if (catalog.shownListItem >= 0 && catalog.shownListItem < ListView_GetItemCount(catalog.productListView)) {
    const UINT mask = LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED;
    // The mask also clears the cut and drop-highlight states on that row.
    ListView_SetItemState(catalog.productListView, catalog.shownListItem, LVIS_FOCUSED | LVIS_SELECTED, mask);
  }
  catalog.listColumnsCreated = true;
  HoldPanelForDownload(window, session.downloads);
  // The message about owned products leaving the cart comes last, after the list and the panel are
  // set.
  TellOwnedLeftCart(window, ownedRemoval);
}

void SetFolderBrowserHook(FolderBrowser browser) { FolderBrowserHook() = std::move(browser); }

void ChangeDownloadFolder(HWND window) {
  if (AppMessageBox(nullptr, window,
                    "If you change the default folder path you will need to restart this "
                    "application for the settings to take effect. Would you like to proceed?",
                    "Change Folder Path", MB_YESNO) != IDYES)
    return;
  // A hook, when set, replaces the shell dialog.
  std::string path = FolderBrowserHook() ? FolderBrowserHook()(window) : BrowseWithShell(window);
  // An empty path, from Cancel or a folder with no file-system path, changes nothing.
  if (path.empty()) return;
  // Settings are read back into 255 bytes: a longer path would be lost at
  // the restart while the customer was told it was set.
  if (path.size() > kMaxSettingLength) {
    AppMessageBox(nullptr, window,
                  "The selected folder path is too long. Please choose a folder with a shorter path.",
                  "Folder Path Too Long", MB_ICONEXCLAMATION);
    return;
  }
  // A failed write returns without any message and without quitting.
  if (WriteSetting("FolderPath", path) != 1) return;
  AppMessageBox(nullptr, window,
                "Your default Kestrum Agent download folder has been successfully set. We will now "
                "close this application.\r\n\r\nPlease restart this application for the settings "
                "to take effect.",
                "Folder Successfully Set", MB_OK);
  // The program quits so that the new path is read at the next start.
  PostQuitMessage(0);
}
