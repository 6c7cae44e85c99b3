// The Account Verification dialog (resource 1108): after an account is
// created, the customer confirms that the e-mailed link was followed, says
// that it failed, or has the mail sent again.
#include "account/account.h"
#include "account/account_dialog.h"
#include "base/shell.h"
#include "net/reply_text.h"
#include "net/store_exchange.h"
#include "resource.h"

namespace {

// The dialog asks the store about the live account.
struct VerificationArgs {
  const VendorState* vendor = nullptr;
  AccountState* account = nullptr;
};

// Valid only after WM_INITDIALOG has stored the pointer; the arguments live on ShowVerification's
// stack for the whole modal run.
VerificationArgs& ArgsOf(HWND dialog) {
  return *reinterpret_cast<VerificationArgs*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The purchases request reads the account summary's verified flag.
bool RecheckVerified(const VerificationArgs& args) {
  // The request's own result is not checked; the answer is whatever accountVerified holds after
  // the call.
  RequestPurchases(*args.vendor, *args.account);
  return args.account->accountVerified;
}

void OnVerified(const VerificationArgs& args, HWND dialog) {
  // A verified account closes the dialog with 1; otherwise the dialog stays open for another try.
  if (RecheckVerified(args)) {
    ShowAccountMessage(dialog, "Thank you for verifying your account!", "Account Verified");
    EndDialog(dialog, 1);
    return;
  }
  ShowAccountMessage(dialog,
                     "Your account still has not been verified. Please check your email and click the "
                     "verification link.",
                     "Account Not Verified");
}

void OnCouldNotVerify(const VerificationArgs& args, HWND dialog) {
  if (RecheckVerified(args)) {
    ShowAccountMessage(dialog,
                       "Your account is actually verified! No further action is necessary. Thank you for "
                       "verifying your account!",
                       "Account Verified");
    EndDialog(dialog, 1);
    return;
  }
  ShowAccountMessage(dialog,
                     "If you have continued trouble verifying your account, and have tried the \"Resend "
                     "Verification Email\" button, please contact Kestrum support.",
                     "Account Not Verified");
  // Unlike OnVerified, an account that is still unverified closes the dialog here, with 0.
  EndDialog(dialog, 0);
}

void OnResend(const VerificationArgs& args, HWND dialog) {
  const StoreReply sent =
      ExchangeWithStore(StoreScheme::kSecurePost, "/k7account.asp",
                        "action=resend&email=" + EscapeCredential(args.account->customerEmail));
  const std::string& reply = sent.text;
  // A failed exchange gets its own message, checked before the reply text is looked at.
  if (sent.result == StoreReply::kExchangeFailed) {
    ShowAccountMessage(dialog,
                       "There was an error resending your account verification. Please try again shortly or "
                       "contact support.");
    return;
  }
  // The comparison is exact: "success" followed by anything else gets the generic error.
  if (reply == "success")
    ShowAccountMessage(dialog,
                       "We sent you your validation link. Please check your email and click the link to "
                       "verify your account.\r\nIf you successfully verified your account you can click the "
                       "\"Yes, I Verified my Account button\" to contiue.",
                       "Email Sent!");
  else
    ShowAccountMessage(dialog,
                       "There was an error resending your verification email. Please try again shortly or "
                       "contact support.");
}

INT_PTR CALLBACK VerificationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // lParam is the VerificationArgs pointer given to RunModalDialog; it is stored before any
      // command handler reads it.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      CentreOverParent(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_VERIFY_DONE:
          OnVerified(ArgsOf(dialog), dialog);
          return TRUE;
        case IDC_VERIFY_FAILED:
          OnCouldNotVerify(ArgsOf(dialog), dialog);
          return TRUE;
        case IDC_VERIFY_RESEND:
          OnResend(ArgsOf(dialog), dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          // Unhandled commands return FALSE, so default dialog handling applies.
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

int ShowVerification(HINSTANCE instance, HWND owner, const VendorState& vendor, AccountState& account) {
  VerificationArgs args;
  args.vendor = &vendor;
  args.account = &account;
  // Any end code other than 1, Cancel included, becomes 0.
  const int result = RunModalDialog(instance, IDD_VERIFICATION, owner, VerificationDialogProc,
                                    reinterpret_cast<LPARAM>(&args)) == 1
                         ? 1
                         : 0;
  // The flag follows the dialog's result, so closing with Cancel or Resend alone leaves the
  // account marked unverified.
  account.accountVerified = result == 1;
  return result;
}
