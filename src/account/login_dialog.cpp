#include "account/login_dialog.h"

#include <commctrl.h>

#include <cstring>

#include "account/account.h"
#include "account/account_dialog.h"
#include "account/purchase_records.h"
#include "app/shell.h"
#include "app/store_session.h"
#include "net/store_address.h"
#include "resource.h"
#include "ui/app_message_box.h"

namespace {

// Owner of the dialogs that the Login dialog opens.
HWND loginOwner = nullptr;

const char kEditProcProperty[] = "KestrumEditProc";
// The edits keep 149 characters, the most that is read from them.
const int kMaxFieldLength = 149;

std::string ItemText(HWND dialog, int id) {
  char text[kMaxFieldLength + 1] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// Enter in the password edit acts as the Login button.
LRESULT CALLBACK PasswordEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  const WNDPROC original = reinterpret_cast<WNDPROC>(GetPropA(edit, kEditProcProperty));
  if (message == WM_GETDLGCODE && wParam == VK_RETURN) {
    // The dialog manager asks again for the character that follows the key.
    const MSG* key = reinterpret_cast<const MSG*>(lParam);
    if (!key || key->message == WM_KEYDOWN) {
      const HWND dialog = GetParent(edit);
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LOGIN_SUBMIT, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_LOGIN_SUBMIT)));
    }
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropA(edit, kEditProcProperty);
  }
  return CallWindowProcA(original, edit, message, wParam, lParam);
}

void OnInitDialog(StoreSession& session, HWND dialog) {
  loginOwner = CentreOverParent(dialog);
  const HWND password = GetDlgItem(dialog, IDC_LOGIN_PASSWORD);
  SetPropA(password, kEditProcProperty,
           reinterpret_cast<HANDLE>(GetWindowLongPtrA(password, GWLP_WNDPROC)));
  SetWindowLongPtrA(password, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PasswordEditProc));
  for (const int id : {IDC_LOGIN_EMAIL, IDC_LOGIN_PASSWORD})
    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, kMaxFieldLength, 0);
  SetDlgItemTextA(dialog, IDC_LOGIN_EMAIL, session.customerEmail.c_str());
  SetDlgItemTextA(dialog, IDC_LOGIN_PASSWORD, session.customerPassword.c_str());
  CheckDlgButton(dialog, IDC_STAY_LOGGED_IN, BST_CHECKED);
  SetFocus(GetDlgItem(dialog, IDC_LOGIN_EMAIL));
}

void OnLogin(StoreSession& session, HWND dialog) {
  const std::string email = ItemText(dialog, IDC_LOGIN_EMAIL);
  const std::string password = ItemText(dialog, IDC_LOGIN_PASSWORD);
  if (email.size() < kMinEmailLength || password.size() < kMinPasswordLength) {
    AppMessageBox(nullptr, dialog,
                  "You entered an invalid email address or password. Please make sure you enter a "
                  "valid email address and your Kestrum account password that is at least 8 "
                  "characters long.",
                  "Invalid Account", MB_OK);
    return;
  }
  session.customerEmail = email;
  session.customerPassword = password;
  const int result = RequestPurchases(session);
  if (result == kPurchasesNoCredentials || result == kPurchasesRejected) {
    AppMessageBox(nullptr, dialog,
                  "We could not log you in with the information provided. Please check your "
                  "information and try again.",
                  "Invalid Login", MB_ICONEXCLAMATION);
    return;
  }
  if (result <= kPurchasesUnknownReply) {
    AppMessageBox(nullptr, dialog,
                  "There was an error trying to login. Please try again shortly. If you keep "
                  "getting this error please contact support.",
                  "Login Error", MB_ICONEXCLAMATION);
    return;
  }
  session.accountKnown = true;
  if (IsDlgButtonChecked(dialog, IDC_STAY_LOGGED_IN) == BST_CHECKED) SaveCredentials(session);
  EndDialog(dialog, 1);
}

void OnLinkClicked(StoreSession& session, HWND dialog, UINT_PTR id) {
  if (id == IDC_CREATE_ACCOUNT) {
    // Once an account has been created there is nothing left to log in to here.
    if (OpenAccountDialog(session, loginOwner) == 1) EndDialog(dialog, 0);
  } else if (id == IDC_FORGOT_PASSWORD) {
    ShellOpen(dialog, StoreUrl(true, "/lostpwd.asp"));
  }
}

}  // namespace

INT_PTR CALLBACK LoginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  StoreSession& session = TheSession();
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(session, dialog);
      return FALSE;  // the focus is in the e-mail edit
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_LOGIN_SUBMIT:
          OnLogin(session, dialog);
          return TRUE;
        case IDCANCEL:
        case IDC_LOGIN_CANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      // A click, or Enter on a link reached with Tab.
      if (header->code != NM_CLICK && header->code != NM_RETURN) return FALSE;
      OnLinkClicked(session, dialog, header->idFrom);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
