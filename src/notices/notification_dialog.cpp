/*
 * Fetches the store's notice and shows it in a modal dialog, which also serves for a product's
 * long description. CheckNoticeOnFirstPaint fetches at most once per run and checks the hidden
 * number kept in the settings through ShouldShowNotice. It then passes a stack
 * NotificationDialogArgs by pointer through RunModalDialog. NotificationDialogProc keeps that
 * pointer in DWLP_USER at WM_INITDIALOG, and the handlers read it back through ArgsOf, so the args
 * outlive every message. In notice mode, closing with the hide box ticked stores the notice's id,
 * and later notices show only with a greater number.
 */
#include "notices/notification_dialog.h"

#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/settings.h"
#include "base/shell.h"
#include "net/reply_text.h"
#include "net/store_exchange.h"
#include "notices/notification_reply.h"
#include "resource.h"

namespace {

// The vendor id is part of the name, so each vendor keeps its own hidden number: id "12" gives
// "12notifyid".
std::string HideSettingName(const VendorState& vendor) { return vendor.vendorId + "notifyid"; }

// Used only by the handlers that run after WM_INITDIALOG has stored the caller's args pointer.
NotificationDialogArgs& ArgsOf(HWND dialog) {
  return *reinterpret_cast<NotificationDialogArgs*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void OnInitDialog(const NotificationDialogArgs& args, HWND dialog) {
  if (HICON icon = LoadIconA(args.instance, MAKEINTRESOURCEA(IDI_APP_ICON))) {
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  ShowWindow(dialog, SW_SHOW);
  CentreOverParent(dialog);
  SetWindowTextA(dialog, args.title.c_str());
  // Product mode has no notice id to store, so the hide box is not offered.
  if (args.productMode) ShowControl(dialog, IDC_HIDE_NOTICE, false);
  SetControlText(dialog, IDC_NOTICE_TEXT, EditControlText(args.text));
  // Focus on Continue, so Enter closes and the text is not selected.
  SetFocus(GetDlgItem(dialog, IDC_NOTICE_CONTINUE));
}

// Ticking the box only warns, and unticking does nothing. The setting itself is written at close.
void OnHideClicked(const NotificationDialogArgs& args, HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_HIDE_NOTICE) != BST_CHECKED) return;
  AppMessageBox(nullptr, dialog,
                "This notification will be hidden when you restart this application. New "
                "notifications from " +
                    args.vendorName + " will still appear.",
                "Notifications", MB_ICONEXCLAMATION);
}

void OnClose(const NotificationDialogArgs& args, HWND dialog) {
  // Product mode has no notice to hide.
  if (!args.productMode && IsDlgButtonChecked(dialog, IDC_HIDE_NOTICE) == BST_CHECKED)
    WriteSetting(args.hideSettingName, args.notificationId);
  EndDialog(dialog, 0);
}

}  // namespace

// A reply with no bytes, or with fewer than 10 characters before its first NUL, gives 0 and
// empties the text. notificationId may then keep an earlier value.
int FetchNotification(const VendorState& vendor, NoticeState& notices) {
  const StoreReply reply = ExchangeWithStore(StoreScheme::kPlainGet, "/v7udizaduv1.asp",
                                             "qs=2&action=qsnotify&vendorid=" + vendor.vendorId);
  if (reply.receivedBytes > 0 &&
      ReadNotificationReply(reply.text, notices.notificationId, notices.notificationText) == 1)
    return 1;
  notices.notificationText.clear();
  return 0;
}

void CheckNoticeOnFirstPaint(const AppWindow& app, const VendorState& vendor, NoticeState& notices) {
  if (notices.noticeCheckDone) return;
  // The check is marked done before the fetch, so a paint while the exchange or the dialog runs
  // does not start a second check.
  notices.noticeCheckDone = true;
  if (FetchNotification(vendor, notices) != 1) return;
  // The read fails while the program's key does not exist: no notice then.
  std::string stored;
  if (ReadSetting(HideSettingName(vendor), stored) != 1) return;
  // With stored "5", a notice numbered "7" that has text is shown, while one numbered "5" is not.
  if (!ShouldShowNotice(notices.notificationId, notices.notificationText, stored)) return;
  NotificationDialogArgs args;
  args.instance = app.instance;
  args.title = vendor.vendorName + " Notifications";
  args.text = notices.notificationText;
  args.vendorName = vendor.vendorName;
  args.hideSettingName = HideSettingName(vendor);
  args.notificationId = notices.notificationId;
  RunModalDialog(app.instance, IDD_NOTIFICATION, app.mainWindow, NotificationDialogProc,
                 reinterpret_cast<LPARAM>(&args));
}

void ShowProductInformation(const AppWindow& app, NoticeState& notices, const SelectedProduct& selected) {
  notices.notificationId.clear();
  // hideSettingName and notificationId stay empty here, and OnClose never writes them because
  // productMode is set.
  NotificationDialogArgs args;
  args.instance = app.instance;
  args.productMode = true;
  args.title = selected.title + " Information";
  args.text = selected.readMoreText;
  RunModalDialog(app.instance, IDD_NOTIFICATION, app.mainWindow, NotificationDialogProc,
                 reinterpret_cast<LPARAM>(&args));
}

INT_PTR CALLBACK NotificationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      OnInitDialog(ArgsOf(dialog), dialog);
      // Returning FALSE keeps the focus that OnInitDialog set on Continue instead of letting the
      // dialog choose one.
      return FALSE;
    case WM_CTLCOLORSTATIC:
      // Only the notice text gets the white background. Other static controls return FALSE and
      // keep the default colours.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != IDC_NOTICE_TEXT) return FALSE;
      SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_HIDE_NOTICE:
          if (HIWORD(wParam) == BN_CLICKED) OnHideClicked(ArgsOf(dialog), dialog);
          return TRUE;
        case IDC_NOTICE_CONTINUE:
        // Escape closes the same way as Continue, so the hide choice is kept either way.
        case IDCANCEL:
          OnClose(ArgsOf(dialog), dialog);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}
