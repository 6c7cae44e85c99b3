#include "account/account_dialog.h"

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "account/account.h"
#include "account/account_form.h"
#include "account/purchase_records.h"
#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/settings.h"
#include "base/shell.h"
#include "base/win_handles.h"
#include "net/reply_text.h"
#include "net/store_exchange.h"
#include "resource.h"

namespace {

enum class AccountMode { kCreate, kEdit };

// The account dialog works on the live account: in edit mode it compares
// the login with what it sent, and an update changes the login.
struct AccountDialogArgs {
  HINSTANCE instance = nullptr;
  const VendorState* vendor = nullptr;
  AccountState* account = nullptr;
  AccountMode mode = AccountMode::kCreate;
  // The login the dialog was opened with, and the account the session then
  // held: an update goes out for that account only.
  std::string loadedEmail;
  std::string loadedPassword;
  int accountNumber = 0;
  // The owner of the dialogs this one opens (the desktop when it has none).
  HWND owner = nullptr;
  GdiFont titleFont;
};

const char kAccountPath[] = "/k7account.asp";
const int kLoadFailed = -2;

bool EditMode(const AccountDialogArgs& args) { return args.mode == AccountMode::kEdit; }

AccountDialogArgs& ArgsOf(HWND dialog) {
  return *reinterpret_cast<AccountDialogArgs*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

std::string EditText(HWND dialog, AccountField field) {
  const AccountFieldRule& rule = FieldRule(field);
  return ControlText(dialog, rule.controlId, rule.limit);
}

void SetEditText(HWND dialog, AccountField field, const std::string& text) {
  SetControlText(dialog, FieldRule(field).controlId, text);
}

// One form POST to the store over HTTPS: the reply text as received, empty
// when the exchange failed.
StoreReply PostStoreForm(const std::string& path, const std::string& body) {
  return ExchangeWithStore(StoreScheme::kSecurePost, path, body);
}

// The cue banner is always a wide text; the banners are plain ASCII.
void SetCueBanner(HWND edit, const char* banner) {
  const std::wstring wide(banner, banner + std::strlen(banner));
  SendMessageW(edit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
}

GdiFont BoldTitleFont(HWND dialog) {
  WindowDc screen(dialog);
  const int height = -MulDiv(11, GetDeviceCaps(screen.get(), LOGPIXELSY), 72);
  return GdiFont(CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, "Arial"));
}

// The account's details as the store holds them for this login.
StoreReply ViewAccount(const std::string& email, const std::string& password) {
  return PostStoreForm(kAccountPath, std::string("action=view") + clientVersionParams + "&login=" +
                                         EscapeCredential(email) + "&password=" + EscapeCredential(password));
}

void ShowTerms(HWND dialog) {
  // Without terms the box stays empty; the form still works.
  const std::string terms = PostStoreForm("/k7terms.asp", "").text;
  SetControlText(dialog, IDC_ACCOUNT_TERMS, EditControlText(TermsText(terms)));
}

// Terms, then in edit mode the account's details: 0, or kLoadFailed when the
// details could not be loaded.
int LoadAccountForm(AccountDialogArgs& args, HWND dialog) {
  ShowTerms(dialog);
  if (!EditMode(args)) return 0;
  AccountDetails details;
  const StoreReply reply = ViewAccount(args.loadedEmail, args.loadedPassword);
  if (!ReadAccountDetails(reply.text, details)) return kLoadFailed;
  SetEditText(dialog, kFirstName, details.firstName);
  SetEditText(dialog, kLastName, details.lastName);
  SetEditText(dialog, kStreetAddress, details.streetAddress);
  SetEditText(dialog, kCity, details.city);
  SetEditText(dialog, kStateProvince, details.stateProvince);
  SetEditText(dialog, kPostalCode, details.postalCode);
  SetEditText(dialog, kUserName, details.userName);
  SendDlgItemMessageA(dialog, IDC_ACCOUNT_COUNTRY, CB_SETCURSEL,
                      static_cast<WPARAM>(FindCountryIndex(details.country)), 0);
  const std::string email = args.loadedEmail.substr(0, FieldRule(kEmail).limit);
  SetEditText(dialog, kEmail, email);
  SetEditText(dialog, kRepeatEmail, email);
  SetControlText(dialog, IDC_ACCOUNT_PASSWORD_LABEL, "Optional New Password (do not use % or &&)");
  SetControlText(dialog, IDC_ACCOUNT_SUBMIT, "Update Account");
  return 0;
}

// Shows the minimum-length message of the field labelled label.
bool ShowFieldError(HWND dialog, const std::string& label) {
  ShowAccountMessage(dialog, FieldErrorText(label), kFieldErrorCaption);
  return false;
}

// The form body, or an empty text once a field failed and its message was
// shown; input receives what the form holds.
std::string BuildAccountForm(const AccountDialogArgs& args, HWND dialog, AccountFormInput& input) {
  input.editMode = EditMode(args);
  input.loginEmail = args.loadedEmail;
  for (int field = 0; field < kAccountFieldCount; ++field)
    input.values[field] = EditText(dialog, static_cast<AccountField>(field));
  const LRESULT country = SendDlgItemMessageA(dialog, IDC_ACCOUNT_COUNTRY, CB_GETCURSEL, 0, 0);
  input.countryIndex = country == CB_ERR ? -1 : static_cast<int>(country);

  AccountFormResult result = BuildAccountFormBody(input);
  switch (result.problem) {
    case AccountFormProblem::kNone:
      return std::move(result.body);
    case AccountFormProblem::kTooShort:
      ShowFieldError(dialog, FieldRule(result.field).label);
      break;
    case AccountFormProblem::kEmailMismatch:
      ShowAccountMessage(dialog, kEmailMismatchText, kInvalidEntryCaption);
      break;
    case AccountFormProblem::kPasswordMismatch:
      ShowAccountMessage(dialog, kPasswordMismatchText, kInvalidEntryCaption);
      break;
    case AccountFormProblem::kNoCountry:
      ShowAccountMessage(dialog, NoCountryText(input.editMode), kInvalidEntryCaption);
      break;
  }
  return std::string();
}

bool LoginIsSaved() {
  std::string savedEmail;
  return ReadSetting("email", savedEmail) == 1 && !savedEmail.empty();
}

// After an update: a saved login follows changed credentials (the next start
// would otherwise log in with the old ones, fail and forget the login), and
// the purchases request brings the account's state, tax rate included (the
// cart's taxes follow it once the dialog has ended). A look at the account
// that failed changes nothing the window knows, the tax rate included.
void AfterUpdate(const VendorState& vendor, AccountState& account, const std::string& oldEmail,
                 const std::string& oldPassword) {
  const bool credentialsChanged =
      account.customerEmail != oldEmail || account.customerPassword != oldPassword;
  if (credentialsChanged && LoginIsSaved()) SaveCredentials(account);
  RecheckPurchases(vendor, account);
}

void OnAccepted(AccountDialogArgs& args, HWND dialog, const AccountFormInput& input);

// The update or creation was sent but its reply was lost, so the store may
// have made it. The account as the store now holds it (asked for as Edit
// Account loads it, with the login the form sent) tells: the form's values
// mean it was made; other values, or a refusal of a new login, that it was
// not; no answer, that nobody knows. Only the first changes what is kept.
void OnReplyLost(AccountDialogArgs& args, HWND dialog, const AccountFormInput& input) {
  const bool edit = EditMode(args);
  const std::string& email = input.values[kEmail];
  const std::string& newPassword = input.values[kNewPassword];
  const std::string& password = newPassword.empty() ? args.loadedPassword : newPassword;
  const bool newLogin = !edit || email != args.loadedEmail || password != args.loadedPassword;
  const StoreReply view = ViewAccount(email, password);
  AccountDetails details;
  bool made = false;
  bool known = true;
  if (ReadAccountDetails(view.text, details)) {
    made = DetailsAreTheForm(details, input);
    // The new login works, but not with what was sent: nothing to tell from it.
    known = made || !newLogin;
  } else {
    known = newLogin && StartsWith(view.text, "Error:1");
  }
  if (made) {
    OnAccepted(args, dialog, input);
  } else if (known) {
    ShowAccountMessage(dialog,
                       edit ? "The store did not answer, and your Kestrum account still holds its earlier "
                              "details: the update did not happen. Please try again."
                            : "The store did not answer, and no Kestrum account with this email address "
                              "and password was found: the account was not created. Please try again.",
                       edit ? "Account Not Updated" : "Account Not Created");
  } else {
    ShowAccountMessage(dialog,
                       edit ? "The store did not answer, and your Kestrum account could not be checked, "
                              "so the update may or may not have been made. Your earlier details stay in "
                              "use here: please open Edit Account again later to see your account."
                            : "The store did not answer, and it could not be checked whether your new "
                              "Kestrum account was created. Please try to log in with it later before "
                              "creating it again.",
                       edit ? "Update Outcome Unknown" : "Account Outcome Unknown");
  }
}

// The session left the account this dialog was opened for (a Logout and a
// login meanwhile): the dialog sends nothing for the account now logged in.
bool AccountChangedUnderDialog(const AccountDialogArgs& args, HWND dialog) {
  if (args.account->accountNumber == args.accountNumber) return false;
  ShowAccountMessage(dialog,
                     EditMode(args)
                         ? "This window was opened for the Kestrum account " + args.loadedEmail +
                               ", which is no longer the account logged in here. Nothing was "
                               "changed. Please open Edit Account again."
                         : std::string("Another Kestrum account was logged in while this window was "
                                       "open. Nothing was sent. Please start again."),
                     "Account Changed");
  EndDialog(dialog, 0);
  return true;
}

void OnSubmit(AccountDialogArgs& args, HWND dialog) {
  if (AccountChangedUnderDialog(args, dialog)) return;
  if (IsDlgButtonChecked(dialog, IDC_ACCOUNT_AGREE) != BST_CHECKED) {
    ShowAccountMessage(dialog,
                       "You must agree to the Kestrum Terms of Service. Please select Terms of Service "
                       "checkbox before proceeding.",
                       "Kestrum Terms of Service");
    return;
  }
  AccountFormInput input;
  const std::string body = BuildAccountForm(args, dialog, input);
  if (body.empty()) return;
  const StoreReply sent = PostStoreForm(kAccountPath, body);
  if (sent.result == StoreReply::kExchangeFailed) return;
  if (sent.ReplyLost()) {
    OnReplyLost(args, dialog, input);
    return;
  }
  const std::string& reply = sent.text;
  if (reply != "success") {
    ShowAccountMessage(dialog, StartsWith(reply, "Error: ")
                                   ? reply
                                   : "Unspecified error. Please try again or contact support");
    return;
  }
  OnAccepted(args, dialog, input);
}

// The store made the update or created the account: the session takes the
// login the form sent.
void OnAccepted(AccountDialogArgs& args, HWND dialog, const AccountFormInput& input) {
  AccountState& account = *args.account;
  const std::string oldEmail = account.customerEmail;
  const std::string oldPassword = account.customerPassword;
  account.customerEmail = input.values[kEmail];
  const std::string& newPassword = input.values[kNewPassword];
  if (!newPassword.empty()) account.customerPassword = newPassword;

  if (EditMode(args)) {
    // The same account, perhaps under a new e-mail.
    account.heldAccount = account.customerEmail;
    ShowAccountMessage(dialog, "Your account has been successfully updated!", "Your account was updated...");
    AfterUpdate(*args.vendor, account, oldEmail, oldPassword);
    EndDialog(dialog, 1);
    return;
  }
  account.accountKnown = true;
  TakeAccount(account);
  if (AppMessageBox(nullptr, dialog,
                    "Your account has been successfully created. IMPORTANT!!! Please check your "
                    "email and validate your Kestrum account.\r\nWould you like to stay logged in "
                    "on this computer so you do not have to login when you restart this "
                    "application?",
                    "Account Created...", MB_YESNO) == IDYES)
    SaveCredentials(account);
  ShowVerification(args.instance, args.owner, *args.vendor, account);
  EndDialog(dialog, 1);
}

void OnInitDialog(AccountDialogArgs& args, HWND dialog) {
  args.owner = CentreOverParent(dialog);
  for (int field = 0; field < kAccountFieldCount; ++field) {
    const AccountFieldRule& rule = FieldRule(static_cast<AccountField>(field));
    const HWND edit = GetDlgItem(dialog, rule.controlId);
    SetCueBanner(edit, rule.cueBanner);
    SendMessageA(edit, EM_LIMITTEXT, rule.limit, 0);
  }
  const bool edit = EditMode(args);
  for (const int id : {IDC_ACCOUNT_CURRENT_PASSWORD, IDC_ACCOUNT_CURRENT_PASSWORD_LABEL})
    ShowControl(dialog, id, edit);
  SetControlText(dialog, IDC_ACCOUNT_TITLE,
                 edit ? "Edit your Kestrum Account..." : "Create a New Kestrum Account...");
  args.titleFont = BoldTitleFont(dialog);
  SendDlgItemMessageA(dialog, IDC_ACCOUNT_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(args.titleFont.get()),
                      TRUE);
  const HWND countries = GetDlgItem(dialog, IDC_ACCOUNT_COUNTRY);
  for (const std::string& country : CountryList())
    SendMessageA(countries, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(country.c_str()));
  SendMessageA(countries, CB_SETCURSEL, 0, 0);

  if (LoadAccountForm(args, dialog) != 0) {
    ShowAccountMessage(dialog,
                       "There was an error making connection to the server when opening the account "
                       "management dialog. Please try again soon or \r\ncontact Kestrum support if you keep "
                       "getting this error.");
    EndDialog(dialog, 0);
  }
}

INT_PTR CALLBACK AccountDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      OnInitDialog(*reinterpret_cast<AccountDialogArgs*>(lParam), dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_ACCOUNT_SUBMIT:
          OnSubmit(ArgsOf(dialog), dialog);
          return TRUE;
        case IDCANCEL:
        case IDC_ACCOUNT_CANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

INT_PTR RunAccountDialog(HINSTANCE instance, HWND owner, const VendorState& vendor, AccountState& account,
                         AccountMode mode) {
  AccountDialogArgs args;
  args.instance = instance;
  args.vendor = &vendor;
  args.account = &account;
  args.mode = mode;
  args.loadedEmail = account.customerEmail;
  args.loadedPassword = account.customerPassword;
  args.accountNumber = account.accountNumber;
  const bool wasOpen = account.accountDialogOpen;
  account.accountDialogOpen = true;
  const INT_PTR result =
      RunModalDialog(instance, IDD_ACCOUNT, owner, AccountDialogProc, reinterpret_cast<LPARAM>(&args));
  account.accountDialogOpen = wasOpen;
  return result == 1 ? 1 : 0;
}

}  // namespace

void ShowAccountMessage(HWND dialog, const std::string& text, const std::string& caption) {
  AppMessageBox(nullptr, dialog, text, caption, MB_ICONEXCLAMATION);
}

INT_PTR OpenAccountDialog(HINSTANCE instance, HWND owner, const VendorState& vendor, AccountState& account) {
  return RunAccountDialog(instance, owner, vendor, account,
                          account.accountKnown ? AccountMode::kEdit : AccountMode::kCreate);
}

INT_PTR OpenAccountEditor(HINSTANCE instance, HWND owner, const VendorState& vendor, AccountState& account) {
  // One account dialog at a time, and only for an account the session knows.
  if (account.accountDialogOpen) return 0;
  if (!account.accountKnown) {
    ShowAccountMessage(owner, "Please log in to your Kestrum account first: there is no account to view.",
                       "No Account");
    return 0;
  }
  return RunAccountDialog(instance, owner, vendor, account, AccountMode::kEdit);
}
