/*
 * Gets the store's notice into the StoreSession and shows it, or the selected product's long
 * description, in one dialog. CheckNoticeOnFirstPaint fetches once per run and compares the notice
 * number with the number saved when a customer hid a notice. ShowProductInformation empties
 * notificationId, and the dialog procedure reads the shared session through TheSession, taking
 * product mode whenever that id is empty. Closing the dialog with the hide box checked saves the
 * current id under a setting named per vendor.
 */
#include "ui/notification_dialog.h"

#include <memory>

#include "app/settings.h"
#include "app/shell.h"
#include "app/store_session.h"
#include "net/reply_text.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "resource.h"
#include "ui/app_message_box.h"
#include "ui/notification_reply.h"

namespace {

// Example: vendor "42" gives the setting "42notifyid", so each vendor keeps its own hidden number.
std::string HideSettingName(const StoreSession& session) { return session.vendorId + "notifyid"; }

// An empty id means the dialog was opened for a product's description, because
// ShowProductInformation empties it first.
bool ProductMode(const StoreSession& session) { return session.notificationId.empty(); }

void OnInitDialog(const StoreSession& session, HWND dialog) {
  if (HICON icon = LoadIconA(session.instance, MAKEINTRESOURCEA(IDI_APP_ICON))) {
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  ShowWindow(dialog, SW_SHOW);
  CentreOverParent(dialog);
  if (ProductMode(session)) {
    SetWindowTextA(dialog, (session.selected.title + " Information").c_str());
    // There is no notice to hide in product mode, so the checkbox is hidden.
    ShowWindow(GetDlgItem(dialog, IDC_HIDE_NOTICE), SW_HIDE);
    SetDlgItemTextA(dialog, IDC_NOTICE_TEXT,
                    EditControlText(session.selected.readMoreText).c_str());
  } else {
    SetWindowTextA(dialog, (session.vendorName + " Notifications").c_str());
    SetDlgItemTextA(dialog, IDC_NOTICE_TEXT, EditControlText(session.notificationText).c_str());
  }
  // Focus on Continue, so Enter closes and the text is not selected.
  SetFocus(GetDlgItem(dialog, IDC_NOTICE_CONTINUE));
}

void OnHideClicked(const StoreSession& session, HWND dialog) {
  // The warning appears only when the box is checked, not when it is cleared.
  if (IsDlgButtonChecked(dialog, IDC_HIDE_NOTICE) != BST_CHECKED) return;
  AppMessageBox(nullptr, dialog,
                "This notification will be hidden when you restart this application. New "
                "notifications from " +
                    session.vendorName + " will still appear.",
                "Notifications", MB_ICONEXCLAMATION);
}

void OnClose(const StoreSession& session, HWND dialog) {
  // Product mode has no notice to hide.
  if (!ProductMode(session) && IsDlgButtonChecked(dialog, IDC_HIDE_NOTICE) == BST_CHECKED)
    WriteSetting(HideSettingName(session), session.notificationId);
  EndDialog(dialog, 0);
}

}  // namespace

int FetchNotification(StoreSession& session) {
  try {
    auto request = std::make_unique<ServerRequest>();
    request->secure = 0;
    request->SetBody("qs=2&action=qsnotify&vendorid=" + session.vendorId);
    request->SetUrl(StoreUrl(false, "/v7udizaduv1.asp"));
    request->Perform();
    // A reply with no bytes, a failed read or any exception all end below with the text emptied;
    // notificationId is not cleared then.
    if (request->receivedBytes > 0 &&
        ReadNotificationReply(request->response, session.notificationId,
                              session.notificationText) == 1)
      return 1;
  } catch (const std::exception&) {
  }
  session.notificationText.clear();
  return 0;
}

void CheckNoticeOnFirstPaint(StoreSession& session) {
  if (session.noticeCheckDone) return;
  // Set before the fetch, so a failed fetch is not tried again in this run.
  session.noticeCheckDone = true;
  if (FetchNotification(session) != 1) return;
  // The read fails while the program's key does not exist: no notice then.
  std::string stored;
  if (ReadSetting(HideSettingName(session), stored) != 1) return;
  if (!ShouldShowNotice(session.notificationId, session.notificationText, stored)) return;
  RunModalDialog(session.instance, IDD_NOTIFICATION, session.mainWindow, NotificationDialogProc);
}

void ShowProductInformation(StoreSession& session) {
  session.notificationId.clear();
  RunModalDialog(session.instance, IDD_NOTIFICATION, session.mainWindow, NotificationDialogProc);
}

INT_PTR CALLBACK NotificationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const StoreSession& session = TheSession();
  switch (message) {
    // Returning FALSE keeps the focus set in OnInitDialog instead of the default control.
    case WM_INITDIALOG: OnInitDialog(session, dialog); return FALSE;
    case WM_CTLCOLORSTATIC:
      // Only the notice text gets the white background; the other static controls keep the
      // dialog's default colours.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != IDC_NOTICE_TEXT) return FALSE;
      SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_HIDE_NOTICE:
          if (HIWORD(wParam) == BN_CLICKED) OnHideClicked(session, dialog);
          return TRUE;
        case IDC_NOTICE_CONTINUE:
        // IDCANCEL also covers Esc and the close box, so every way of closing goes through
        // OnClose.
        case IDCANCEL: OnClose(session, dialog); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}
