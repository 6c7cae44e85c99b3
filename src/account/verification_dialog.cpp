// The Account Verification dialog (resource 1108): after an account is
// created, the customer confirms that the e-mailed link was followed, says
// that it failed, or has the mail sent again.
#include <stdexcept>

#include "account/account.h"
#include "account/account_dialog.h"
#include "app/shell.h"
#include "app/store_session.h"
#include "net/reply_text.h"
#include "resource.h"

namespace {

struct VerificationArgs {
  StoreSession* session = nullptr;
};

StoreSession& SessionOf(HWND dialog) {
  return *reinterpret_cast<VerificationArgs*>(GetWindowLongPtrA(dialog, DWLP_USER))->session;
}

// The purchases request reads the account summary's verified flag.
bool RecheckVerified(StoreSession& session) {
  RequestPurchases(session);
  return session.accountVerified;
}

void OnVerified(StoreSession& session, HWND dialog) {
  if (RecheckVerified(session)) {
    ShowAccountMessage(dialog, "Thank you for verifying your account!", "Account Verified");
    EndDialog(dialog, 1);
    return;
  }
  ShowAccountMessage(
      dialog,
      "Your account still has not been verified. Please check your email and click the "
      "verification link.",
      "Account Not Verified");
}

void OnCouldNotVerify(StoreSession& session, HWND dialog) {
  if (RecheckVerified(session)) {
    ShowAccountMessage(
        dialog,
        "Your account is actually verified! No further action is necessary. Thank you for "
        "verifying your account!",
        "Account Verified");
    EndDialog(dialog, 1);
    return;
  }
  ShowAccountMessage(
      dialog,
      "If you have continued trouble verifying your account, and have tried the \"Resend "
      "Verification Email\" button, please contact Kestrum support.",
      "Account Not Verified");
  EndDialog(dialog, 0);
}

void OnResend(const StoreSession& session, HWND dialog) {
  std::string reply;
  try {
    reply = PostStoreForm("/k7account.asp",
                          "action=resend&email=" + EscapeCredential(session.customerEmail));
  } catch (const std::exception&) {
    ShowAccountMessage(
        dialog,
        "There was an error resending your account verification. Please try again shortly or "
        "contact support.");
    return;
  }
  if (reply == "success")
    ShowAccountMessage(
        dialog,
        "We sent you your validation link. Please check your email and click the link to "
        "verify your account.\r\nIf you successfully verified your account you can click the "
        "\"Yes, I Verified my Account button\" to contiue.",
        "Email Sent!");
  else
    ShowAccountMessage(
        dialog,
        "There was an error resending your verification email. Please try again shortly or "
        "contact support.");
}

INT_PTR CALLBACK VerificationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      CentreOverParent(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_VERIFY_DONE:
          OnVerified(SessionOf(dialog), dialog);
          return TRUE;
        case IDC_VERIFY_FAILED:
          OnCouldNotVerify(SessionOf(dialog), dialog);
          return TRUE;
        case IDC_VERIFY_RESEND:
          OnResend(SessionOf(dialog), dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

int ShowVerification(StoreSession& session, HWND owner) {
  VerificationArgs args;
  args.session = &session;
  const int result = RunModalDialog(session.instance, IDD_VERIFICATION, owner,
                                    VerificationDialogProc, reinterpret_cast<LPARAM>(&args)) == 1
                         ? 1
                         : 0;
  session.accountVerified = result == 1;
  return result;
}
