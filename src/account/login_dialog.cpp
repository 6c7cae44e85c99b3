#include "account/login_dialog.h"

#include <commctrl.h>

#include <cstring>

#include "account/account.h"
#include "account/account_dialog.h"
#include "account/purchase_records.h"
#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/shell.h"
#include "net/store_address.h"
#include "resource.h"

namespace {

// Owner of the dialogs that the Login dialog opens.
HWND loginOwner = nullptr;

const char kEditProcProperty[] = "KestrumEditProc";
// The edits keep 149 characters, the most that is read from them.
const int kMaxFieldLength = 149;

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

LoginDialogArgs& ArgsOf(HWND dialog) {
  return *reinterpret_cast<LoginDialogArgs*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void OnInitDialog(const LoginDialogArgs& args, HWND dialog) {
  loginOwner = CentreOverParent(dialog);
  const HWND password = GetDlgItem(dialog, IDC_LOGIN_PASSWORD);
  SetPropA(password, kEditProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrA(password, GWLP_WNDPROC)));
  SetWindowLongPtrA(password, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PasswordEditProc));
  for (const int id : {IDC_LOGIN_EMAIL, IDC_LOGIN_PASSWORD})
    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, kMaxFieldLength, 0);
  SetControlText(dialog, IDC_LOGIN_EMAIL, args.account->customerEmail);
  SetControlText(dialog, IDC_LOGIN_PASSWORD, args.account->customerPassword);
  CheckDlgButton(dialog, IDC_STAY_LOGGED_IN, BST_CHECKED);
  SetFocus(GetDlgItem(dialog, IDC_LOGIN_EMAIL));
}

void OnLogin(const LoginDialogArgs& args, HWND dialog) {
  AccountState& account = *args.account;
  const std::string email = ControlText(dialog, IDC_LOGIN_EMAIL, kMaxFieldLength);
  const std::string password = ControlText(dialog, IDC_LOGIN_PASSWORD, kMaxFieldLength);
  if (email.size() < kMinEmailLength || password.size() < kMinPasswordLength) {
    AppMessageBox(nullptr, dialog,
                  "You entered an invalid email address or password. Please make sure you enter a "
                  "valid email address and your Kestrum account password that is at least 8 "
                  "characters long.",
                  "Invalid Account", MB_OK);
    return;
  }
  account.customerEmail = email;
  account.customerPassword = password;
  const int result = RequestPurchases(*args.vendor, account);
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
  account.accountKnown = true;
  if (IsDlgButtonChecked(dialog, IDC_STAY_LOGGED_IN) == BST_CHECKED) SaveCredentials(account);
  EndDialog(dialog, 1);
}

void OnLinkClicked(const LoginDialogArgs& args, HWND dialog, UINT_PTR id) {
  if (id == IDC_CREATE_ACCOUNT) {
    // Once an account has been created there is nothing left to log in to here.
    if (OpenAccountDialog(args.instance, loginOwner, *args.vendor, *args.account) == 1) EndDialog(dialog, 0);
  } else if (id == IDC_FORGOT_PASSWORD) {
    ShellOpen(dialog, StoreUrl(true, "/lostpwd.asp"));
  }
}

}  // namespace

INT_PTR CALLBACK LoginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      OnInitDialog(ArgsOf(dialog), dialog);
      return FALSE;  // the focus is in the e-mail edit
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_LOGIN_SUBMIT:
          OnLogin(ArgsOf(dialog), dialog);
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
      OnLinkClicked(ArgsOf(dialog), dialog, header->idFrom);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

INT_PTR RunLoginDialog(const AppWindow& app, HWND owner, const VendorState& vendor, AccountState& account) {
  LoginDialogArgs args;
  args.instance = app.instance;
  args.vendor = &vendor;
  args.account = &account;
  // The main window opens no second Login dialog meanwhile; the flag goes
  // back to what it was however the dialog ends, so a Login dialog opened
  // from the window under another one leaves it set.
  struct OpenFlag {
    bool& open;
    bool before;
    ~OpenFlag() { open = before; }
  } flag{account.loginDialogOpen, account.loginDialogOpen};
  account.loginDialogOpen = true;
  // Nobody is logged in while the dialog asks for a login.
  ShowLoggedOut(app.mainWindow, account);
  const INT_PTR result =
      RunModalDialog(app.instance, IDD_LOGIN, owner, LoginDialogProc, reinterpret_cast<LPARAM>(&args)) == 1
          ? 1
          : 0;
  if (!flag.before) ShowLoginState(app.mainWindow, account);
  return result;
}
