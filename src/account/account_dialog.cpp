#include "account/account_dialog.h"

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "account/account.h"
#include "account/account_form.h"
#include "account/purchase_records.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/store_session.h"
#include "app/win_handles.h"
#include "cart/cart.h"
#include "net/reply_text.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "resource.h"
#include "ui/app_message_box.h"

namespace {

enum class AccountMode { kCreate, kEdit };

struct AccountDialogArgs {
  StoreSession* session = nullptr;
  AccountMode mode = AccountMode::kCreate;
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
  std::string text(rule.limit + 1, '\0');
  const int length =
      GetDlgItemTextA(dialog, rule.controlId, &text[0], static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return text;
}

void SetEditText(HWND dialog, AccountField field, const std::string& text) {
  SetDlgItemTextA(dialog, FieldRule(field).controlId, text.c_str());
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

void ShowTerms(HWND dialog) {
  std::string terms;
  try {
    terms = PostStoreForm("/k7terms.asp", "");
  } catch (const std::exception&) {
    // Without terms the box stays empty; the form still works.
  }
  SetDlgItemTextA(dialog, IDC_ACCOUNT_TERMS, EditControlText(TermsText(terms)).c_str());
}

// Terms, then in edit mode the account's details: 0, or kLoadFailed when the
// details could not be loaded.
int LoadAccountForm(AccountDialogArgs& args, HWND dialog) {
  ShowTerms(dialog);
  if (!EditMode(args)) return 0;
  const StoreSession& session = *args.session;
  AccountDetails details;
  try {
    const std::string reply =
        PostStoreForm(kAccountPath, std::string("action=view") + clientVersionParams +
                                        "&login=" + EscapeCredential(session.customerEmail) +
                                        "&password=" + EscapeCredential(session.customerPassword));
    if (!ReadAccountDetails(reply, details)) return kLoadFailed;
  } catch (const std::exception&) {
    return kLoadFailed;
  }
  SetEditText(dialog, kFirstName, details.firstName);
  SetEditText(dialog, kLastName, details.lastName);
  SetEditText(dialog, kStreetAddress, details.streetAddress);
  SetEditText(dialog, kCity, details.city);
  SetEditText(dialog, kStateProvince, details.stateProvince);
  SetEditText(dialog, kPostalCode, details.postalCode);
  SetEditText(dialog, kUserName, details.userName);
  SendDlgItemMessageA(dialog, IDC_ACCOUNT_COUNTRY, CB_SETCURSEL,
                      static_cast<WPARAM>(FindCountryIndex(details.country)), 0);
  const std::string email = session.customerEmail.substr(0, FieldRule(kEmail).limit);
  SetEditText(dialog, kEmail, email);
  SetEditText(dialog, kRepeatEmail, email);
  SetDlgItemTextA(dialog, IDC_ACCOUNT_PASSWORD_LABEL, "Optional New Password (do not use % or &&)");
  SetDlgItemTextA(dialog, IDC_ACCOUNT_SUBMIT, "Update Account");
  return 0;
}

// Shows the minimum-length message of the field labelled label.
bool ShowFieldError(HWND dialog, const std::string& label) {
  ShowAccountMessage(dialog, FieldErrorText(label), kFieldErrorCaption);
  return false;
}

// The form body, or an empty text once a field failed and its message was shown.
std::string BuildAccountForm(const AccountDialogArgs& args, HWND dialog) {
  AccountFormInput input;
  input.editMode = EditMode(args);
  input.loginEmail = args.session->customerEmail;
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
// the purchases request brings the account's state, tax rate included.
void AfterUpdate(StoreSession& session, const std::string& oldEmail,
                 const std::string& oldPassword) {
  const bool credentialsChanged =
      session.customerEmail != oldEmail || session.customerPassword != oldPassword;
  if (credentialsChanged && LoginIsSaved()) SaveCredentials(session);
  // The update went through and the login still holds: a look at the account
  // that failed changes nothing the window knows, the tax rate included.
  const int result = RecheckPurchases(session);
  if (result == kPurchasesUnknownReply || result == kPurchasesFailed) return;
  AccountTaxRateChanged(session);
}

void OnSubmit(AccountDialogArgs& args, HWND dialog) {
  StoreSession& session = *args.session;
  if (IsDlgButtonChecked(dialog, IDC_ACCOUNT_AGREE) != BST_CHECKED) {
    ShowAccountMessage(
        dialog,
        "You must agree to the Kestrum Terms of Service. Please select Terms of Service "
        "checkbox before proceeding.",
        "Kestrum Terms of Service");
    return;
  }
  const std::string body = BuildAccountForm(args, dialog);
  if (body.empty()) return;
  std::string reply;
  try {
    reply = PostStoreForm(kAccountPath, body);
  } catch (const std::exception&) {
    return;
  }
  if (reply != "success") {
    ShowAccountMessage(dialog, StartsWith(reply, "Error: ")
                                   ? reply
                                   : "Unspecified error. Please try again or contact support");
    return;
  }

  const std::string oldEmail = session.customerEmail;
  const std::string oldPassword = session.customerPassword;
  session.customerEmail = EditText(dialog, kEmail);
  const std::string newPassword = EditText(dialog, kNewPassword);
  if (!newPassword.empty()) session.customerPassword = newPassword;

  if (EditMode(args)) {
    ShowAccountMessage(dialog, "Your account has been successfully updated!",
                       "Your account was updated...");
    AfterUpdate(session, oldEmail, oldPassword);
    EndDialog(dialog, 1);
    return;
  }
  session.accountKnown = true;
  if (AppMessageBox(nullptr, dialog,
                    "Your account has been successfully created. IMPORTANT!!! Please check your "
                    "email and validate your Kestrum account.\r\nWould you like to stay logged in "
                    "on this computer so you do not have to login when you restart this "
                    "application?",
                    "Account Created...", MB_YESNO) == IDYES)
    SaveCredentials(session);
  ShowVerification(session, args.owner);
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
    ShowWindow(GetDlgItem(dialog, id), edit ? SW_SHOW : SW_HIDE);
  SetDlgItemTextA(dialog, IDC_ACCOUNT_TITLE,
                  edit ? "Edit your Kestrum Account..." : "Create a New Kestrum Account...");
  args.titleFont = BoldTitleFont(dialog);
  SendDlgItemMessageA(dialog, IDC_ACCOUNT_TITLE, WM_SETFONT,
                      reinterpret_cast<WPARAM>(args.titleFont.get()), TRUE);
  const HWND countries = GetDlgItem(dialog, IDC_ACCOUNT_COUNTRY);
  for (const std::string& country : CountryList())
    SendMessageA(countries, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(country.c_str()));
  SendMessageA(countries, CB_SETCURSEL, 0, 0);

  if (LoadAccountForm(args, dialog) != 0) {
    ShowAccountMessage(
        dialog,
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

INT_PTR RunAccountDialog(StoreSession& session, HWND owner, AccountMode mode) {
  AccountDialogArgs args;
  args.session = &session;
  args.mode = mode;
  const bool wasOpen = session.accountDialogOpen;
  session.accountDialogOpen = true;
  const INT_PTR result = RunModalDialog(session.instance, IDD_ACCOUNT, owner, AccountDialogProc,
                                        reinterpret_cast<LPARAM>(&args));
  session.accountDialogOpen = wasOpen;
  return result == 1 ? 1 : 0;
}

}  // namespace

std::string PostStoreForm(const std::string& path, const std::string& body) {
  auto request = std::make_unique<ServerRequest>();
  request->secure = 1;
  request->SetBody(body);
  request->SetUrl(StoreUrl(true, path));
  request->Perform();
  return request->response;
}

void ShowAccountMessage(HWND dialog, const std::string& text, const std::string& caption) {
  AppMessageBox(nullptr, dialog, text, caption, MB_ICONEXCLAMATION);
}

INT_PTR OpenAccountDialog(StoreSession& session, HWND owner) {
  return RunAccountDialog(session, owner,
                          session.accountKnown ? AccountMode::kEdit : AccountMode::kCreate);
}

INT_PTR OpenAccountEditor(StoreSession& session, HWND owner) {
  return RunAccountDialog(session, owner, AccountMode::kEdit);
}

void AccountTaxRateChanged(StoreSession& session) { RecomputeCartTax(session); }
