#include "app/main_window.h"

#include <commctrl.h>

#include "account/account.h"
#include "app/product_page.h"
#include "app/startup.h"
#include "app/store_session.h"
#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/shell.h"
#include "base/win_handles.h"
#include "cart/cart.h"
#include "cart/cart_dialog.h"
#include "cart/checkout.h"
#include "cart/coupon.h"
#include "catalog/catalog.h"
#include "download/download_control.h"
#include "download/file_records.h"
#include "net/reply_text.h"
#include "net/store_address.h"
#include "notices/notification_dialog.h"
#include "product/drawn_image.h"
#include "product/product_panel.h"
#include "resource.h"

namespace {

// Fonts of the product title (bold) and the sale line; they live as long
// as the window.
GdiFont titleFont;
GdiFont saleFont;

GdiFont MakeArialFont(HWND window, int points, int weight) {
  WindowDc screen(window);
  const int density = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return GdiFont(CreateFontA(-(points * density / 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, "Arial"));
}

void OnInitDialog(StoreSession& session, HWND window) {
  if (HICON icon = LoadIconA(session.window.instance, MAKEINTRESOURCEA(IDI_APP_ICON))) {
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  RefreshStore(session);
  titleFont = MakeArialFont(window, 10, FW_BOLD);
  saleFont = MakeArialFont(window, 11, FW_NORMAL);
  SendDlgItemMessageA(window, IDC_PRODUCT_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(titleFont.get()), TRUE);
  SendDlgItemMessageA(window, IDC_SALE_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(saleFont.get()), TRUE);
  DrawnImage& logo = session.page.logoImage;
  FetchImage("/vendors/" + session.vendor.vendorId + "/logo_s.png", logo, window);
  logo.x = 10;
  logo.y = 4;
  session.windowInitialised = true;
}

void OnLogin(StoreSession& session) {
  if (session.account.loginDialogOpen) return;
  if (RefreshLoginState(session.window, session.vendor, session.account)) {
    session.catalog.shownListItem = -1;
    RefreshStore(session);
  } else {
    AppMessageBox(nullptr, session.window.mainWindow, "Error: Could not login with the information entered.",
                  "", MB_ICONEXCLAMATION);
  }
}

void OnLogout(StoreSession& session) {
  const HWND window = session.window.mainWindow;
  AccountState& account = session.account;
  if (AppMessageBox(nullptr, window,
                    "Are you sure you want to log out? Any products in your cart or discounts "
                    "applied will be lost.",
                    "Logout Confirmation", MB_YESNO) != IDYES)
    return;
  if (!ConfirmLogoutDuringDownload(window, session.downloads)) return;
  // On a shared computer the next person sees the window: nothing of this
  // customer stays behind the Login dialog that follows.
  ListView_DeleteAllItems(GetDlgItem(window, IDC_PRODUCT_LIST));
  ShowNoProduct(window, session.page);
  ShowNoDownloadProgress(window);
  SetControlText(window, IDC_LOGIN_STATUS, "You are not logged in. Please select the Login button.");
  ShowOwnedProductControls(window, false);
  EnableControls(window, {IDC_LOGIN}, true);
  EnableControls(window, {IDC_LOGOUT, IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT}, false);
  SetControlText(window, IDC_CHECKOUT, "Checkout (0) Items");
  CopyField(account.welcomeName, "");
  ClearCart(session.cartContents);
  AccountEntry(session.window, session.vendor, account, kAccountLogout);
  account.shoppingEnabled = false;
  session.catalog.selectedProduct = -1;
  ShowProductPage(session);
  // The reload may ask for a login first: a download keeps its Cancel meanwhile.
  HoldPanelForDownload(window, session.downloads);
  RefreshStore(session);
}

void OnEditAccount(StoreSession& session) {
  // The main window stays usable under these dialogs: one of each at a time.
  AccountState& account = session.account;
  if (account.loginDialogOpen || account.accountDialogOpen) return;
  const bool wasLoggedIn = account.loggedIn;
  const bool updated = AccountEntry(session.window, session.vendor, account, kAccountDialog) == 1;
  // The purchases request after an update brought the account's tax rate.
  if (updated) RecomputeCartTax(account, session.cartContents);
  // The store took an update and then refused its login: the window follows
  // as after any reload, asking for a login.
  if (updated && wasLoggedIn && !account.loggedIn) {
    RefreshStore(session);
    return;
  }
  CopyField(account.welcomeName, "");
  if (account.loggedIn && !account.customerFirstName.empty()) {
    CopyField(account.welcomeName, account.customerFirstName);
    SetControlText(session.window.mainWindow, IDC_LOGIN_STATUS, "Welcome " + FieldText(account.welcomeName));
  }
}

void RefreshCartButtons(StoreSession& session) {
  RefreshCartButtons(session.window.mainWindow, session.vendor, session.cartContents, session.page.selected);
}

// The cart dialog, then checkout; a checkout that ran reloads the store.
void OnCheckout(StoreSession& session) {
  // A login elsewhere (a download's) may have brought another account.
  if (CartFollowsAccount(session.account, session.cartContents)) RefreshCartButtons(session);
  if (CartCount(session.vendor, session.cartContents) <= 0) return;
  // The gift option is offered only before the main window has been set up.
  if (OpenCartDialog(session.window, session.vendor, session.account, session.cartContents,
                     !session.windowInitialised) != 1) {
    RefreshCartButtons(session);
    return;
  }
  std::string result;
  if (RunCheckout(session.window, session.vendor, session.account, session.cartContents, session.checkout,
                  result) == 0) {
    RefreshCartButtons(session);
    return;
  }
  if (result != "approved") RefreshCartButtons(session);
  RefreshStore(session);
}

void OnCategoryChosen(StoreSession& session) {
  const HWND window = session.window.mainWindow;
  const HWND combo = GetDlgItem(window, IDC_CATEGORY_FILTER);
  if (SendMessageA(combo, CB_GETCURSEL, 0, 0) == CB_ERR) return;
  FillProductList(window, session.catalog, session.account, ComboSelectionText(combo, 99));
}

// The address comes from the catalog: only a web page is opened, silently
// nothing else (as for an empty address).
void OnProductSupport(StoreSession& session) {
  const std::string& address = session.page.productSupportUrl;
  if (IsWebAddress(address)) ShellOpen(nullptr, address);
}

bool OnCommand(StoreSession& session, int id, int code) {
  const HWND window = session.window.mainWindow;
  switch (id) {
    case IDCANCEL:
    case IDC_EXIT:
      if (ConfirmQuitDuringDownload(window, session.downloads)) PostQuitMessage(0);
      return true;
    case IDC_LOGIN:
      OnLogin(session);
      return true;
    case IDC_LOGOUT:
      OnLogout(session);
      return true;
    case IDC_EDIT_ACCOUNT:
      OnEditAccount(session);
      return true;
    case IDC_SELECT_FOLDER:
      ChangeDownloadFolder(window);
      return true;
    case IDC_CATEGORY_FILTER:
      if (code == CBN_SELCHANGE) OnCategoryChosen(session);
      return true;
    case IDC_PRODUCT_SUPPORT:
      OnProductSupport(session);
      return true;
    case IDC_ADD_TO_CART:
      OnAddToCartButton(window, session.vendor, session.account, session.catalog, session.cartContents,
                        session.page.selected);
      return true;
    case IDC_BUNDLE_PRICING:
      OnBundlePricingBox(window, session.page.selected);
      return true;
    case IDC_CHECKOUT:
      OnCheckout(session);
      return true;
    case IDC_APPLY_COUPON:
      ApplyCoupon(session.window, session.vendor, session.account, session.catalog, session.cartContents,
                  session.page.selected);
      return true;
    // Downloads.
    case IDC_DOWNLOAD_FILE:
      session.downloads.downloadAttempt = 0;
      if (BeginDownload(session.window, session.vendor, session.account, session.page, session.catalog,
                        session.downloads))
        ShowProductPageAgain(session);
      return true;
    case IDC_CANCEL_DOWNLOAD:
      CancelDownloadByCustomer(session.downloads);
      return true;
    case IDC_OPEN_FILE_FOLDER:
      OpenFileFolder(window, session.vendor, session.downloads);
      return true;
    case IDC_OPEN_DOWNLOADED_FILE:
      OpenDownloadedFile(window, session.vendor, session.downloads, session.page.selected);
      return true;
    case IDC_FILE_SELECTOR:
      if (code == CBN_SELCHANGE)
        OnFileSelected(window, session.vendor, session.downloads, session.page, session.catalog);
      return true;
    default:
      return false;
  }
}

void OnPaint(StoreSession& session, HWND window) {
  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  {
    const WindowDc picture(GetDlgItem(window, IDC_PRODUCT_PICTURE));
    DrawImage(session.page.productImage, picture.get());
  }
  DrawImage(session.page.logoImage, paint.hdc);
  CheckNoticeOnFirstPaint(session.window, session.vendor, session.notices);
  EndPaint(window, &paint);
}

// The picture control paints itself from the product picture, on the
// button face where there is none.
bool OnDrawItem(const StoreSession& session, const DRAWITEMSTRUCT& item) {
  if (item.CtlID != IDC_PRODUCT_PICTURE) return false;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  DrawImage(session.page.productImage, item.hDC);
  return true;
}

// A click on the order information: the first link copies the certificate,
// any other the serial number.
void CopyPurchaseCode(HWND window, const SelectedProduct& selected, int link) {
  const bool certificate = link == 0;
  const std::string& code = certificate ? selected.certificate : selected.serialNumber;
  if (PlaceOnClipboard(window, code)) {
    AppMessageBox(nullptr, window,
                  std::string(certificate ? "Your Certificate Number: " : "Your Serial Number: ") + code +
                      " has been copied to your clipboard. You can paste using CTRL + V.",
                  "Copied to Clipboard", MB_ICONEXCLAMATION | MB_OK);
  } else {
    AppMessageBox(nullptr, window, "There was an error copying the text to the clipboard",
                  "Error Copying to Clipboard", MB_ICONEXCLAMATION | MB_OK);
  }
  SetFocus(GetDlgItem(window, IDC_FILE_STATUS));
}

bool OnNotify(StoreSession& session, const NMHDR& header, LPARAM lParam) {
  if (header.idFrom == IDC_PRODUCT_LIST && header.code == LVN_ITEMCHANGED) {
    ShowProductPage(session);
    return true;
  }
  if (header.idFrom == IDC_READ_MORE && header.code == NM_CLICK) {
    ShowProductInformation(session.window, session.notices, session.page.selected);
    return true;
  }
  if (header.idFrom == IDC_ORDER_INFO && (header.code == NM_CLICK || header.code == NM_RETURN)) {
    CopyPurchaseCode(session.window.mainWindow, session.page.selected,
                     reinterpret_cast<const NMLINK*>(lParam)->item.iLink);
    return true;
  }
  return false;
}

}  // namespace

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  StoreSession& session = TheSession();
  session.window.mainWindow = window;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(session, window);
      return FALSE;
    case WM_COMMAND:
      return OnCommand(session, LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_PAINT:
      OnPaint(session, window);
      return TRUE;
    case WM_DRAWITEM:
      return OnDrawItem(session, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
    case WM_NOTIFY:
      return OnNotify(session, *reinterpret_cast<const NMHDR*>(lParam), lParam) ? TRUE : FALSE;
    case WM_QUERYENDSESSION:
      // The session may end: asking about a download would only hold it up.
      SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_ENDSESSION:
      // The process may be ended as soon as this returns.
      if (wParam) EndDownloadForQuit(window, session.downloads);
      return TRUE;
    case WM_TIMER:
      if (wParam != IDT_DOWNLOAD_POLL) return FALSE;
      if (PollDownload(session.window, session.vendor, session.account, session.page, session.catalog,
                       session.downloads))
        ShowProductPageAgain(session);
      return TRUE;
    default:
      return FALSE;
  }
}

HWND CreateMainWindow(HINSTANCE instance) {
  // Opening files and addresses with the shell may load shell extensions,
  // which need COM on this thread: it stays for the program's life.
  static const ComInitialisation com;
  StoreSession& session = TheSession();
  session.window.instance = instance;
  HWND window = nullptr;
  WithCommonControlsContext([&] {
    INITCOMMONCONTROLSEX classes = {
        sizeof classes, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    window = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN_WINDOW), nullptr, MainWindowProc, 0);
  });
  if (window) session.window.mainWindow = window;
  return window;
}

int RunMessageLoop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    const HWND window = TheSession().window.mainWindow;
    if (window && IsDialogMessageA(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // Whatever ended the program (Exit, or a store that retired this version
  // during a reload), no partial file is left looking downloaded.
  StoreSession& session = TheSession();
  EndDownloadForQuit(session.window.mainWindow, session.downloads);
  return 0;
}
