#include "app/startup.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>

#include "account/account.h"
#include "account/purchase_records.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/store_session.h"
#include "catalog/catalog.h"
#include "catalog/product_list_plan.h"
#include "download/download_control.h"
#include "net/reply_text.h"
#include "resource.h"
#include "ui/app_message_box.h"

namespace {

// The vendor this build serves, as fixed-length fields padded with NULs.
const char kVendorNameField[34] = "Calder Simulation Studios";
const char kVendorIdField[6] = {'c', 'a', 'l', 'd', 'e', 'r'};
const char kVendorPasswordField[8] = {'R', 't', '5', 'k', 'W', '2', 'p', 'q'};

template <std::size_t Length>
std::string VendorValue(const char (&field)[Length]) {
  std::string text(field, Length);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return text;
}

std::string RoamingAppDataFolder() {
  char path[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
    return std::string();
  return path;
}

std::string BrowseWithShell(StoreSession& session) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOA browse = {};
  browse.hwndOwner = session.mainWindow;
  browse.lpszTitle = "Select a folder...";
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  std::string chosen;
  if (LPITEMIDLIST item = SHBrowseForFolderA(&browse)) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(item, path)) chosen = path;
    CoTaskMemFree(item);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

FolderBrowser& FolderBrowserHook() {
  static FolderBrowser browser;
  return browser;
}

const char kNoLoginMessage[] =
    "We could not log you into your Kestrum account. Please select the Login option in the main "
    "screen.";

}  // namespace

int InitVendorParams(StoreSession& session, const std::string& vendorName,
                     const std::string& vendorId, const std::string& vendorPassword) {
  if (vendorName.empty() || vendorId.size() < 6 || vendorPassword.empty()) return -1;
  session.requestVendorId = vendorId;
  session.requestVendorPassword = vendorPassword;
  session.vendorParams = "&vendor=" + FormEncode(vendorName) + "&vendorid=" + vendorId +
                         "&vendorpwd=" + vendorPassword + "&channel=" + "0";
  if (session.customerEmail.size() < kMinEmailLength ||
      session.customerPassword.size() < kMinPasswordLength)
    LoadCredentials(session);
  session.currencySymbol = "$";
  session.storeReady = true;
  return 1;
}

void RefreshStore(StoreSession& session) {
  const HWND window = session.mainWindow;
  session.vendorName = VendorValue(kVendorNameField);
  session.vendorId = VendorValue(kVendorIdField);
  session.vendorPassword = VendorValue(kVendorPasswordField);

  if (InitVendorParams(session, session.vendorName, session.vendorId, session.vendorPassword) != 1) {
    AppMessageBox(nullptr, nullptr, "Error: Could not initialize cart.", "", MB_ICONEXCLAMATION);
    PostQuitMessage(0);
    return;
  }

  if (!RefreshLoginState(session)) {
    AppMessageBox(nullptr, window, kNoLoginMessage, "", MB_ICONEXCLAMATION);
    EnableControls(window, {IDC_LOGIN}, true);
    EnableControls(window, {IDC_LOGOUT, IDC_EDIT_ACCOUNT, IDC_APPLY_COUPON, IDC_ADD_TO_CART}, false);
  }

  std::string folder;
  ReadSetting("FolderPath", folder);
  session.downloadFolder = folder.empty() ? RoamingAppDataFolder() : folder;

  session.productCount = FetchCatalog(session);
  switch (session.productCount) {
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
      PostQuitMessage(0);
      return;
    case kCatalogEmpty:
      ShowOwnedProductControls(session, false);
      EnableControls(window,
                     {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_READ_MORE, IDC_PRODUCT_SUPPORT,
                      IDC_PRODUCT_TITLE, IDC_PRODUCT_INFO},
                     false);
      break;
    default:
      // Back from an empty catalog: what it disabled works again.
      if (session.productCount >= 1)
        EnableControls(window, {IDC_READ_MORE, IDC_PRODUCT_SUPPORT, IDC_PRODUCT_TITLE, IDC_PRODUCT_INFO},
                       true);
      break;
  }

  SetWindowTextA(window, ("Kestrum QS-Agent for " + session.vendorName + session.versionText).c_str());
  session.products.clear();
  // An index into the old products names nothing now; the fill below sets
  // it to the product it shows.
  session.selectedProduct = -1;

  const HWND combo = GetDlgItem(window, IDC_CATEGORY_FILTER);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const char* entry : {kAllCategories, kMyLibrary, kCategorySeparatorEntry})
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  SendMessageA(combo, CB_SETCURSEL, 0, 0);

  session.productListView = GetDlgItem(window, IDC_PRODUCT_LIST);
  ListView_DeleteAllItems(session.productListView);
  if (!session.listColumnsCreated) {
    ListView_SetExtendedListViewStyle(session.productListView, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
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
      SendMessageA(session.productListView, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
  }

  session.products.resize(std::max(session.productCount, 0));
  for (int i = 0; i < session.productCount; ++i) MakeCatalogProduct(session, i, session.products[i]);

  FillProductList(session, "");

  // Nothing listed (an empty catalog, or nothing of it for this customer):
  // nothing of the product shown before can be bought.
  if (session.productCount < 1 || ListView_GetItemCount(session.productListView) == 0) {
    ShowOwnedProductControls(session, false);
    ShowWindow(GetDlgItem(window, IDC_BUNDLE_PRICING), SW_HIDE);
    EnableControls(window, {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT}, false);
  }

  // The row the panel shows, never a second one: the list takes several.
  SetFocus(session.productListView);
  if (session.shownListItem >= 0 && session.shownListItem < ListView_GetItemCount(session.productListView)) {
    const UINT mask = LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED;
    ListView_SetItemState(session.productListView, session.shownListItem, LVIS_FOCUSED | LVIS_SELECTED,
                          mask);
  }
  session.listColumnsCreated = true;
  HoldPanelForDownload(session);
}

void SetFolderBrowserHook(FolderBrowser browser) { FolderBrowserHook() = std::move(browser); }

void ChangeDownloadFolder(StoreSession& session) {
  const HWND window = session.mainWindow;
  if (AppMessageBox(nullptr, window,
                    "If you change the default folder path you will need to restart this "
                    "application for the settings to take effect. Would you like to proceed?",
                    "Change Folder Path", MB_YESNO) != IDYES)
    return;
  std::string path = FolderBrowserHook() ? FolderBrowserHook()(session) : BrowseWithShell(session);
  if (path.empty()) return;
  // Settings are read back into 255 bytes: a longer path would be lost at
  // the restart while the customer was told it was set.
  if (path.size() > kMaxSettingLength) {
    AppMessageBox(nullptr, window,
                  "The selected folder path is too long. Please choose a folder with a shorter path.",
                  "Folder Path Too Long", MB_ICONEXCLAMATION);
    return;
  }
  if (WriteSetting("FolderPath", path) != 1) return;
  AppMessageBox(nullptr, window,
                "Your default Kestrum Agent download folder has been successfully set. We will now "
                "close this application.\r\n\r\nPlease restart this application for the settings "
                "to take effect.",
                "Folder Successfully Set", MB_OK);
  PostQuitMessage(0);
}
