#include "app/main_window.h"

#include <commctrl.h>

#include "account/account.h"
#include "app/drawn_image.h"
#include "app/shell.h"
#include "app/startup.h"
#include "app/store_session.h"
#include "app/win_handles.h"
#include "cart/cart.h"
#include "cart/cart_dialog.h"
#include "cart/checkout.h"
#include "cart/coupon.h"
#include "catalog/catalog.h"
#include "download/product_panel.h"
#include "download/download_control.h"
#include "download/file_records.h"
#include "net/reply_text.h"
#include "net/store_address.h"
#include "resource.h"
#include "ui/app_message_box.h"
#include "ui/notification_dialog.h"

namespace {

// Fonts of the product title (bold) and the sale line; they live as long
// as the window.
GdiFont titleFont;
GdiFont saleFont;

GdiFont MakeArialFont(HWND window, int points, int weight) {
  WindowDc screen(window);
  const int density = GetDeviceCaps(screen.get(), LOGPIXELSY);
  return GdiFont(CreateFontA(-(points * density / 72), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial"));
}

void OnInitDialog(StoreSession& session, HWND window) {
  if (HICON icon = LoadIconA(session.instance, MAKEINTRESOURCEA(IDI_APP_ICON))) {
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  RefreshStore(session);
  titleFont = MakeArialFont(window, 10, FW_BOLD);
  saleFont = MakeArialFont(window, 11, FW_NORMAL);
  SendDlgItemMessageA(window, IDC_PRODUCT_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(titleFont.get()), TRUE);
  SendDlgItemMessageA(window, IDC_SALE_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(saleFont.get()), TRUE);
  FetchImage("/vendors/" + session.vendorId + "/logo_s.png", session.logoImage, window);
  session.logoImage.x = 10;
  session.logoImage.y = 4;
  session.windowInitialised = true;
}

void OnLogin(StoreSession& session) {
  if (session.loginDialogOpen) return;
  if (RefreshLoginState(session)) {
    session.shownListItem = -1;
    RefreshStore(session);
  } else {
    AppMessageBox(nullptr, session.mainWindow, "Error: Could not login with the information entered.",
                  "", MB_ICONEXCLAMATION);
  }
}

void OnLogout(StoreSession& session) {
  const HWND window = session.mainWindow;
  if (AppMessageBox(nullptr, window,
                    "Are you sure you want to log out? Any products in your cart or discounts "
                    "applied will be lost.",
                    "Logout Confirmation", MB_YESNO) != IDYES)
    return;
  SetDlgItemTextA(window, IDC_LOGIN_STATUS, "You are not logged in. Please select the Login button.");
  ShowOwnedProductControls(session, false);
  EnableControls(window, {IDC_LOGIN}, true);
  EnableControls(window, {IDC_LOGOUT, IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT}, false);
  SetDlgItemTextA(window, IDC_CHECKOUT, "Checkout (0) Items");
  CopyField(session.welcomeName, "");
  ClearCart(session);
  AccountEntry(session, kAccountLogout);
  session.shoppingEnabled = false;
  session.selectedProduct = -1;
  ShowProductPanel(session);
  // The reload may ask for a login first: a download keeps its Cancel meanwhile.
  HoldPanelForDownload(session);
  RefreshStore(session);
}

void OnEditAccount(StoreSession& session) {
  // The main window stays usable under these dialogs: one of each at a time.
  if (session.loginDialogOpen || session.accountDialogOpen) return;
  const bool wasLoggedIn = session.loggedIn;
  const bool updated = AccountEntry(session, kAccountDialog) == 1;
  // The store took an update and then refused its login: the window follows
  // as after any reload, asking for a login.
  if (updated && wasLoggedIn && !session.loggedIn) {
    RefreshStore(session);
    return;
  }
  CopyField(session.welcomeName, "");
  if (session.loggedIn && !session.customerFirstName.empty()) {
    CopyField(session.welcomeName, session.customerFirstName);
    SetDlgItemTextA(session.mainWindow, IDC_LOGIN_STATUS,
                    ("Welcome " + FieldText(session.welcomeName)).c_str());
  }
}

// The cart dialog, then checkout; a checkout that ran reloads the store.
void OnCheckout(StoreSession& session) {
  if (CartCount(session) <= 0) return;
  if (OpenCartDialog(session) != 1) {
    RefreshCartButtons(session);
    return;
  }
  std::string result;
  if (RunCheckout(session, result) == 0) {
    RefreshCartButtons(session);
    return;
  }
  if (result != "approved") RefreshCartButtons(session);
  RefreshStore(session);
}

void OnCategoryChosen(StoreSession& session) {
  const HWND combo = GetDlgItem(session.mainWindow, IDC_CATEGORY_FILTER);
  const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (selected == CB_ERR) return;
  const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, selected, 0);
  if (length == CB_ERR) return;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(combo, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<std::size_t>(length) < 99 ? static_cast<std::size_t>(length) : 99);
  FillProductList(session, text);
}

// The address comes from the catalog: only a web page is opened, silently
// nothing else (as for an empty address).
void OnProductSupport(StoreSession& session) {
  if (IsWebAddress(session.productSupportUrl)) ShellOpen(nullptr, session.productSupportUrl);
}

bool OnCommand(StoreSession& session, int id, int code) {
  switch (id) {
    case IDCANCEL:
    case IDC_EXIT:
      if (ConfirmQuitDuringDownload(session)) PostQuitMessage(0);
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
      ChangeDownloadFolder(session);
      return true;
    case IDC_CATEGORY_FILTER:
      if (code == CBN_SELCHANGE) OnCategoryChosen(session);
      return true;
    case IDC_PRODUCT_SUPPORT:
      OnProductSupport(session);
      return true;
    case IDC_ADD_TO_CART:
      OnAddToCartButton(session);
      return true;
    case IDC_BUNDLE_PRICING:
      OnBundlePricingBox(session);
      return true;
    case IDC_CHECKOUT:
      OnCheckout(session);
      return true;
    case IDC_APPLY_COUPON:
      ApplyCoupon(session);
      return true;
    // Downloads.
    case IDC_DOWNLOAD_FILE:
      session.downloadAttempt = 0;
      BeginDownload(session);
      return true;
    case IDC_CANCEL_DOWNLOAD:
      CancelDownloadByCustomer(session);
      return true;
    case IDC_OPEN_FILE_FOLDER:
      OpenFileFolder(session);
      return true;
    case IDC_OPEN_DOWNLOADED_FILE:
      OpenDownloadedFile(session);
      return true;
    case IDC_FILE_SELECTOR:
      if (code == CBN_SELCHANGE) OnFileSelected(session);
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
    DrawImage(session.productImage, picture.get());
  }
  DrawImage(session.logoImage, paint.hdc);
  CheckNoticeOnFirstPaint(session);
  EndPaint(window, &paint);
}

// The picture control paints itself from the product picture, on the
// button face where there is none.
bool OnDrawItem(const StoreSession& session, const DRAWITEMSTRUCT& item) {
  if (item.CtlID != IDC_PRODUCT_PICTURE) return false;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  DrawImage(session.productImage, item.hDC);
  return true;
}

// A click on the order information: the first link copies the certificate,
// any other the serial number.
void CopyPurchaseCode(StoreSession& session, int link) {
  const bool certificate = link == 0;
  const std::string& code = certificate ? session.selected.certificate : session.selected.serialNumber;
  if (PlaceOnClipboard(session.mainWindow, code)) {
    AppMessageBox(nullptr, session.mainWindow,
                  std::string(certificate ? "Your Certificate Number: " : "Your Serial Number: ") +
                      code + " has been copied to your clipboard. You can paste using CTRL + V.",
                  "Copied to Clipboard", MB_ICONEXCLAMATION | MB_OK);
  } else {
    AppMessageBox(nullptr, session.mainWindow, "There was an error copying the text to the clipboard",
                  "Error Copying to Clipboard", MB_ICONEXCLAMATION | MB_OK);
  }
  SetFocus(GetDlgItem(session.mainWindow, IDC_FILE_STATUS));
}

bool OnNotify(StoreSession& session, const NMHDR& header, LPARAM lParam) {
  if (header.idFrom == IDC_PRODUCT_LIST && header.code == LVN_ITEMCHANGED) {
    ShowProductPanel(session);
    return true;
  }
  if (header.idFrom == IDC_READ_MORE && header.code == NM_CLICK) {
    ShowProductInformation(session);
    return true;
  }
  if (header.idFrom == IDC_ORDER_INFO && (header.code == NM_CLICK || header.code == NM_RETURN)) {
    CopyPurchaseCode(session, reinterpret_cast<const NMLINK*>(lParam)->item.iLink);
    return true;
  }
  return false;
}

}  // namespace

void EnableControls(HWND window, std::initializer_list<int> ids, bool enable) {
  for (const int id : ids) EnableWindow(GetDlgItem(window, id), enable ? TRUE : FALSE);
}

void ShowOwnedProductControls(const StoreSession& session, bool owned) {
  const HWND window = session.mainWindow;
  EnableControls(window, {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT}, !owned);
  EnableControls(window,
                 {IDC_OWNED_CAPTION, IDC_ORDER_INFO, IDC_FILE_STATUS, IDC_FOLDER_LEGEND,
                  IDC_DOWNLOAD_FOLDER, IDC_OPEN_FILE_FOLDER, IDC_SELECT_FOLDER,
                  IDC_DOWNLOAD_PROGRESS_TEXT},
                 owned);
  if (!owned) EnableControls(window, {IDC_DOWNLOAD_FILE}, false);
  EnableControls(window, {IDC_CANCEL_DOWNLOAD, IDC_OPEN_DOWNLOADED_FILE}, false);
}

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  StoreSession& session = TheSession();
  session.mainWindow = window;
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
    case WM_TIMER:
      if (wParam != IDT_DOWNLOAD_POLL) return FALSE;
      PollDownload(session);
      return TRUE;
    default:
      return FALSE;
  }
}

HWND CreateMainWindow(HINSTANCE instance) {
  StoreSession& session = TheSession();
  session.instance = instance;
  HWND window = nullptr;
  WithCommonControlsContext([&] {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                                        ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    window = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN_WINDOW), nullptr, MainWindowProc, 0);
  });
  if (window) session.mainWindow = window;
  return window;
}

int RunMessageLoop() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    const HWND window = TheSession().mainWindow;
    if (window && IsDialogMessageA(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // Whatever ended the program (Exit, or a store that retired this version
  // during a reload), no partial file is left looking downloaded.
  EndDownloadForQuit(TheSession());
  return 0;
}
