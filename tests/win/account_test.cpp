// The account dialog in create and edit mode, its validation, its three
// exchanges and the Account Verification dialog, against storesim's accounts.
#include "account/account.h"

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <iterator>
#include <map>

#include "account/account_dialog.h"
#include "account/account_form.h"
#include "account/credential_cipher.h"
#include "agent_fixture.h"
#include "base/settings.h"
#include "base/win_handles.h"
#include "cart/cart.h"
#include "resource.h"
#include "sim_control.h"

namespace {

using Texts = std::vector<std::string>;

// Path of the simulated account endpoint; every new, view, update and resend request in these
// tests is read back from the simulator's log under this path, and replies to those actions are
// scripted or dropped here.
const char kAccountPath[] = "/k7account.asp";
// Path on which the simulator logs and scripts the getpurchases requests; PurchaseRequests counts
// them, and the update tests script their replies here to see how a refused or empty purchases
// reply is handled.
const char kStorePath[] = "/v7udizaduv1.asp";
// Exact text expected whenever the view exchange fails; it is compared with EXPECT_EQ, so the
// embedded CR LF and the spaces around it must match byte for byte.
const char kConnectionError[] =
    "There was an error making connection to the server when opening the account management "
    "dialog. Please try again soon or \r\ncontact Kestrum support if you keep getting this error.";
// Body expected for the single view request made when the logged-in test account opens Edit
// Account; the password travels in plain form here, although SaveLogin stores it enciphered.
const char kPilotView[] = "action=view&version=2.11&qs=2&login=pilot@example.com&password=Tailwind88";
// Shared start of the expected update bodies: login carries the address the session logged in
// with, the fields follow in form order, spaces become + and the @ is encoded as %40 in Email but
// left as is in login.
const char kPilotUpdateStart[] =
    "action=update&login=pilot@example.com&Name=Robin&LastName=Hale&Address1=2+Mill+Lane"
    "&City=Leeds&StateProv=West+Yorkshire&Zipcode=LS1+4AB&Email=pilot%40example.com";

// Reads a control's text of any length through the ANSI API: the buffer is sized from
// GetWindowTextLengthA plus one for the terminator, then shrunk to the count GetWindowTextA
// returns, so the result carries no trailing NUL. The terms and overlong-field tests measure
// lengths with it.
std::string DialogText(HWND dialog, int id) {
  const HWND item = GetDlgItem(dialog, id);
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(item)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(item, &text[0], static_cast<int>(text.size()))));
  return text;
}

// Current index of the country combo box; CB_GETCURSEL yields -1 when nothing is selected, which
// is what the unknown-country test expects.
int ComboSelection(const DialogUser& user) {
  return static_cast<int>(SendMessageA(user.Item(IDC_ACCOUNT_COUNTRY), CB_GETCURSEL, 0, 0));
}

// CB_SETCURSEL changes the selection without sending CBN_SELCHANGE to the dialog, so these tests
// rely on the country being read from the combo when the form is submitted.
void SelectCountry(DialogUser& user, int index) {
  SendMessageA(user.Item(IDC_ACCOUNT_COUNTRY), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Body expected from FillNewAccount's values: spaces become +, + becomes %2B, & becomes %26 and
// the byte 0xF4 becomes %f4 in lower case, while the apostrophe is left unencoded; the field order
// is fixed, so any reordering fails the comparison.
const char kNewAccountBody[] =
    "action=new&Name=Lee&LastName=Marsh&Address1=4+Dock+Road&City=Hull&StateProv=Yorks"
    "&Zipcode=HU1&Email=lee%40example.com&Password1=P%2Bss%26word-0123456789&UserName=leem"
    "&Country=C%f4te+d'Ivoire";

// Fixture that adds saved-login setup, request-log readers, a restart and an Edit Account opener
// on top of AgentTest's window, dialog scripter, message-box capture and session.
class AccountTest : public AgentTest {
 protected:
  // The e-mail is written in plain form and the password enciphered with CredentialCipher, as a
  // remembered login is kept; each write must report 1, or the test stops here.
  void SaveLogin(const std::string& email, const std::string& password) {
    ASSERT_EQ(WriteSetting("email", email), 1);
    ASSERT_EQ(WriteSetting("password", CredentialCipher(password, CipherDirection::kEncipher)), 1);
  }

  // The login is saved before StartAgent, so the agent logs in at start from the settings and no
  // Login dialog is recorded; the assert stops any test whose start did not end logged in.
  void StartLoggedInAs(const std::string& email, const std::string& password) {
    SaveLogin(email, password);
    StartAgent();
    ASSERT_TRUE(session().account.loggedIn);
  }

  // Bodies of the account requests with this action, oldest first.
  static Texts AccountBodies(const std::string& action) {
    Texts bodies;
    // rfind at position 0 is a prefix test, so only bodies that begin with action= and the given
    // action are kept, in the order the simulator logged them.
    for (const LoggedRequest& request : sim::Log(kAccountPath))
      if (request.body.rfind("action=" + action, 0) == 0) bodies.push_back(request.body);
    return bodies;
  }

  // Counts getpurchases requests on the store path, so a test can compare the count before and
  // after an update.
  static std::size_t PurchaseRequests() {
    std::size_t count = 0;
    for (const LoggedRequest& request : sim::Log(kStorePath))
      if (request.body.rfind("action=getpurchases", 0) == 0) ++count;
    return count;
  }

  // A new process with the same registry and the same store.
  void Restart() {
    // The old window is destroyed and the session reset before the message and dialog records are
    // cleared, so the asserts after a restart see only what the new start shows; the settings and
    // the simulator's accounts are kept.
    DestroyWindow(window);
    window = nullptr;
    // A default StoreSession holds no login, so being logged in after the restart can only come
    // from the saved settings.
    TheSession() = StoreSession();
    messages.clear();
    dialogs.Clear();
    StartAgent();
  }

  // Opens the account dialog as the main window's Edit Account does.
  INT_PTR EditAccount(DialogActions actions) {
    // The answer is queued before the command, because the dialog runs modally inside Command and
    // must find its script already waiting.
    dialogs.Answer(IDD_ACCOUNT, std::move(actions));
    Command(IDC_EDIT_ACCOUNT);
    // -2 marks that no dialog was shown at all, apart from the 0 and 1 results a dialog ends with.
    return dialogs.Shown().empty() ? -2 : dialogs.Shown().back().result;
  }
};

// With no saved login the Login dialog opens; its create link opens the account dialog in create
// mode, which is read and cancelled without any account request being sent.
TEST_F(AccountTest, LoginLinkOpensCreateModeWithTermsCountriesCuesAndLimits) {
  bool loginEnded = true;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    // Ended is read after ClickLink returns, to see whether cancelling the account dialog also
    // closed the Login dialog.
    user.ClickLink(IDC_CREATE_ACCOUNT);
    loginEnded = user.Ended();
  });
  std::string title, terms, caption, submit;
  bool currentPasswordShown = true, currentLabelShown = true;
  Texts countries;
  // -2 lies outside what CB_GETCURSEL can return, so an unchanged value shows that the answer
  // never ran.
  int selected = -2;
  std::vector<std::wstring> cues;
  std::vector<LRESULT> limits;
  LOGFONTA titleFont = {};
  dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
    title = user.Text(IDC_ACCOUNT_TITLE);
    terms = DialogText(user.dialog(), IDC_ACCOUNT_TERMS);
    submit = user.Text(IDC_ACCOUNT_SUBMIT);
    char text[64] = {};
    GetWindowTextA(user.dialog(), text, sizeof text);
    caption = text;
    currentPasswordShown = IsWindowVisible(user.Item(IDC_ACCOUNT_CURRENT_PASSWORD)) != FALSE;
    currentLabelShown = IsWindowVisible(user.Item(IDC_ACCOUNT_CURRENT_PASSWORD_LABEL)) != FALSE;
    const HWND combo = user.Item(IDC_ACCOUNT_COUNTRY);
    // Every entry of the combo is read into a 128-byte buffer and compared below with CountryList
    // in the same order.
    for (int i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
      char entry[128] = {};
      SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
      countries.push_back(entry);
    }
    selected = ComboSelection(user);
    // Cue banner and text limit are gathered for each field in AccountField order, so they can be
    // checked against FieldRule after the dialog has closed.
    for (int field = 0; field < kAccountFieldCount; ++field) {
      const HWND edit = user.Item(FieldRule(static_cast<AccountField>(field)).controlId);
      wchar_t cue[64] = {};
      // EM_GETCUEBANNER always returns wide text, hence the 64-wchar_t buffer and the wide
      // comparison below.
      SendMessageW(edit, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64);
      cues.push_back(cue);
      limits.push_back(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0));
    }
    const HFONT font = reinterpret_cast<HFONT>(SendMessageA(user.Item(IDC_ACCOUNT_TITLE), WM_GETFONT, 0, 0));
    GetObjectA(font, sizeof titleFont, &titleFont);
    user.Click(IDC_ACCOUNT_CANCEL);
  });
  StartAgent();

  ASSERT_EQ(dialogs.Templates(), (std::vector<int>{IDD_LOGIN, IDD_ACCOUNT}));
  // The account dialog is owned by the desktop, not by the agent's main window.
  EXPECT_EQ(dialogs.Shown()[1].owner, GetDesktopWindow());
  EXPECT_EQ(dialogs.Shown()[1].result, 0);
  EXPECT_FALSE(loginEnded) << "a cancelled account dialog leaves the Login dialog open";
  EXPECT_EQ(caption, "Account Managment");
  EXPECT_EQ(title, "Create a New Kestrum Account...");
  EXPECT_EQ(submit, "Create Account");
  EXPECT_FALSE(currentPasswordShown);
  EXPECT_FALSE(currentLabelShown);
  EXPECT_EQ(countries, CountryList());
  EXPECT_EQ(selected, 0);
  EXPECT_NE(terms.find("Kestrum Terms of Service\r\n"), std::string::npos);
  for (int field = 0; field < kAccountFieldCount; ++field) {
    const AccountFieldRule& rule = FieldRule(static_cast<AccountField>(field));
    const std::string cue(rule.cueBanner);
    // The cue is widened byte by byte, which matches the edit's wide text only when the rule's cue
    // is ASCII.
    EXPECT_EQ(cues[field], std::wstring(cue.begin(), cue.end())) << rule.controlId;
    EXPECT_EQ(limits[field], static_cast<LRESULT>(rule.limit)) << rule.controlId;
  }
  EXPECT_EQ(titleFont.lfWeight, FW_BOLD);
  EXPECT_STREQ(titleFont.lfFaceName, "Arial");
  WindowDc screen(window);
  // An 11-point font at the screen's LOGPIXELSY: at 96 dpi MulDiv(11, 96, 72) rounds 14.67 to 15,
  // so lfHeight must be -15; the negative sign asks for character height rather than cell height.
  EXPECT_EQ(titleFont.lfHeight, -MulDiv(11, GetDeviceCaps(screen.get(), LOGPIXELSY), 72));

  // Create mode fetches the terms once, by POST over https with an empty body, and sends nothing
  // to the account path.
  const std::vector<LoggedRequest> termsRequests = sim::Log("/k7terms.asp", "https");
  ASSERT_EQ(termsRequests.size(), 1u);
  EXPECT_EQ(termsRequests[0].method, "POST");
  EXPECT_EQ(termsRequests[0].body, "");
  EXPECT_TRUE(sim::Log(kAccountPath).empty());
}

// Creating the account ends the Login dialog; the verification dialog then stays open until the
// store marks the address verified, and answering Yes to the creation question saves the login, so
// a restart logs in without asking.
TEST_F(AccountTest, NewAccountIsSentKeptOnThisComputerVerifiedAndLoggedIn) {
  std::string loginResultAfterCreate;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) { user.ClickLink(IDC_CREATE_ACCOUNT); });
  dialogs.Answer(IDD_ACCOUNT, [](DialogUser& user) {
    FillNewAccount(user);
    user.Click(IDC_ACCOUNT_SUBMIT);
  });
  bool openWhileUnverified = false;
  dialogs.Answer(IDD_VERIFICATION, [&](DialogUser& user) {
    // The first press comes before sim::Verify, while the store still reports the account
    // unverified, so the dialog must stay open; the second press comes after it and ends the
    // dialog.
    user.Click(IDC_VERIFY_DONE);
    openWhileUnverified = !user.Ended();
    sim::Verify("lee@example.com");
    user.Click(IDC_VERIFY_DONE);
  });
  answers = {IDYES};  // stay logged in on this computer
  StartAgent();

  EXPECT_EQ(AccountBodies("new"), Texts{kNewAccountBody});
  ASSERT_EQ(dialogs.Templates(), (std::vector<int>{IDD_LOGIN, IDD_ACCOUNT, IDD_VERIFICATION}));
  EXPECT_EQ(dialogs.Shown()[0].result, 0) << "the Login dialog closes once an account exists";
  EXPECT_EQ(dialogs.Shown()[1].result, 1);
  EXPECT_EQ(dialogs.Shown()[2].result, 1);
  EXPECT_EQ(dialogs.Shown()[2].owner, GetDesktopWindow());
  EXPECT_TRUE(openWhileUnverified);
  // Messages in order: the Yes/No question after creation, the not-verified notice from the first
  // press, and the thanks from the second.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0].caption, "Account Created...");
  // MB_TYPEMASK and MB_ICONMASK split the style, so the button set and the absence of an icon are
  // checked separately.
  EXPECT_EQ(messages[0].style & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(messages[0].style & MB_ICONMASK, 0u);
  EXPECT_EQ(messages[1].caption, "Account Not Verified");
  EXPECT_EQ(messages[2].text, "Thank you for verifying your account!");
  EXPECT_EQ(messages[2].caption, "Account Verified");

  EXPECT_EQ(session().account.customerEmail, "lee@example.com");
  EXPECT_EQ(session().account.customerPassword, kNewAccountPassword);
  EXPECT_TRUE(session().account.accountKnown);
  EXPECT_TRUE(session().account.accountVerified);
  EXPECT_TRUE(session().account.loggedIn);
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Lee");

  // Kept on this computer: the next start logs in without asking.
  Restart();
  // An empty template list shows that no Login dialog was needed after the restart.
  EXPECT_EQ(dialogs.Templates(), std::vector<int>{});
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Lee");
  EXPECT_TRUE(session().account.accountVerified);
}

// Each case starts from a fully valid form, breaks one thing and submits; exactly one exclamation
// message with its text and caption must appear, the dialog must stay open, and no new request may
// reach the store.
TEST_F(AccountTest, CreateModeRefusesEachFieldWithItsMessageAndSendsNothing) {
  struct Case {
    const char* name;
    std::function<void(DialogUser&)> change;
    std::string text;
    std::string caption;
  };
  // Builds a case step that sets one control; id and text are captured by value, because the step
  // outlives this call.
  const auto setText = [](int id, std::string text) {
    return [id, text](DialogUser& user) { user.SetText(id, text); };
  };
  // Caption shared by all the length refusals, whose text comes from FieldErrorText with the
  // field's label.
  const std::string tooShort = "Invalid field submitted...";
  // Refusals include a 1-character name, an empty address, a 4-character e-mail and a 7-character
  // password; e-mails that differ only in letter case count as different, and both index 0 and
  // index 7 of the country list are refused as not a country.
  const Case cases[] = {
      {"terms not agreed", [](DialogUser& user) { user.SetChecked(IDC_ACCOUNT_AGREE, false); },
       "You must agree to the Kestrum Terms of Service. Please select Terms of Service checkbox "
       "before proceeding.",
       "Kestrum Terms of Service"},
      {"first name of 1", setText(IDC_ACCOUNT_FIRST_NAME, "L"), FieldErrorText("First Name"), tooShort},
      {"last name", setText(IDC_ACCOUNT_LAST_NAME, "M"), FieldErrorText("Last Name"), tooShort},
      {"address", setText(IDC_ACCOUNT_ADDRESS, ""), FieldErrorText("Main Billing Street Address"), tooShort},
      {"city", setText(IDC_ACCOUNT_CITY, "H"), FieldErrorText("City"), tooShort},
      {"state", setText(IDC_ACCOUNT_STATE, "Y"), FieldErrorText("State/Province"), tooShort},
      {"zip", setText(IDC_ACCOUNT_ZIP, "H"), FieldErrorText("Zip Code"), tooShort},
      {"e-mail of 4", setText(IDC_ACCOUNT_EMAIL, "l@e."), FieldErrorText("Email"), tooShort},
      {"repeated e-mail of 4", setText(IDC_ACCOUNT_REPEAT_EMAIL, "l@e."), FieldErrorText("Repeat Email"),
       tooShort},
      {"e-mails differ in case", setText(IDC_ACCOUNT_REPEAT_EMAIL, "Lee@example.com"),
       "Your email addresses do not match. Please check your entries and try again.", "Invalid Entry..."},
      {"password of 7", setText(IDC_ACCOUNT_PASSWORD, "Passw07"), FieldErrorText("Password"), tooShort},
      {"repeated password of 7", setText(IDC_ACCOUNT_REPEAT_PASSWORD, "Passw07"),
       FieldErrorText("Repeat Password"), tooShort},
      {"passwords differ", setText(IDC_ACCOUNT_REPEAT_PASSWORD, "P+ss&word-012345678x"),
       "Your passwords do not match. Please check your entries and try again.", "Invalid Entry..."},
      {"user name", setText(IDC_ACCOUNT_USER_NAME, "l"), FieldErrorText("User Name"), tooShort},
      {"placeholder country", [](DialogUser& user) { SelectCountry(user, 0); },
       "Please select a country from the list.", "Invalid Entry..."},
      {"separator country", [](DialogUser& user) { SelectCountry(user, 7); },
       "Please select a country from the list.", "Invalid Entry..."},
  };
  std::vector<ShownMessage> shown;
  std::vector<bool> ended;
  dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
    for (const Case& c : cases) {
      FillNewAccount(user);
      c.change(user);
      const std::size_t before = messages.size();
      user.Click(IDC_ACCOUNT_SUBMIT);
      // An empty ShownMessage is recorded unless exactly one message box appeared for this submit,
      // so a case that shows none or two fails on its text.
      shown.push_back(messages.size() == before + 1 ? messages.back() : ShownMessage{});
      ended.push_back(user.Ended());
      // Every field is blanked before the next case refills the form, so no value carries over
      // from the case before.
      for (int field = 0; field < kAccountFieldCount; ++field)
        user.SetText(FieldRule(static_cast<AccountField>(field)).controlId, "");
    }
  });
  StartAgent();  // no saved login: the Login dialog is cancelled
  // Messages from startup are dropped, so only what the account dialog shows is counted.
  messages.clear();
  // Opened directly rather than through the Login dialog; a result of 0 means the dialog ended
  // without creating an account.
  EXPECT_EQ(OpenAccountDialog(session().window.instance, window, session().vendor, session().account), 0);

  ASSERT_EQ(shown.size(), std::size(cases));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, cases[i].text) << cases[i].name;
    EXPECT_EQ(shown[i].caption, cases[i].caption) << cases[i].name;
    EXPECT_EQ(shown[i].style, static_cast<UINT>(MB_ICONEXCLAMATION)) << cases[i].name;
    EXPECT_FALSE(ended[i]) << cases[i].name;
  }
  EXPECT_TRUE(AccountBodies("new").empty());
  EXPECT_FALSE(session().account.accountKnown);
}

TEST_F(AccountTest, StoreRepliesToCreateKeepTheDialogOpen) {
  const char* const kNotCreated =
      "The store did not answer, and no Kestrum account with this email address and password was found: "
      "the account was not created. Please try again.";
  // reply is what sim::Script serves; drop makes the simulator drop the request; when neither is
  // set the store answers on its own, which for the already used test address is a refusal.
  const struct {
    const char* name;
    std::string reply;  // scripted; empty with drop
    bool drop;
    bool scripted;
    const char* message;
    const char* caption = "Error";
  } cases[] = {
      {"e-mail taken (the store's own refusal)", "", false, false,
       "Error: An account already exists for this email address."},
      {"scripted error", "Error: Something odd", false, true, "Error: Something odd"},
      {"success and more", "success\r\n", false, true,
       "Unspecified error. Please try again or contact support"},
      {"Error without the blank", "Error:1", false, true,
       "Unspecified error. Please try again or contact support"},
      // No reply at all: the store is asked whether the account exists; it does not.
      {"empty", "", false, true, kNotCreated, "Account Not Created"},
      {"dropped", "", true, false, kNotCreated, "Account Not Created"},
      {"NUL bytes", std::string("Error: bad\0tail", 15), false, true, "Error: bad"},
  };
  Texts texts, captions;
  std::vector<bool> ended;
  dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
    for (const auto& c : cases) {
      if (c.drop) sim::Drop(kAccountPath, "new");
      if (c.scripted) sim::Script(kAccountPath, "new", c.reply);
      FillNewAccount(user);
      // Only the unscripted case uses the address that already has an account, so the message
      // comes from the store's own refusal of a taken address.
      if (!c.drop && !c.scripted) {
        user.SetText(IDC_ACCOUNT_EMAIL, "pilot@example.com");
        user.SetText(IDC_ACCOUNT_REPEAT_EMAIL, "pilot@example.com");
      }
      user.Click(IDC_ACCOUNT_SUBMIT);
      // Copying through c_str keeps only the text before any NUL byte, so the NUL case compares
      // "Error: bad".
      texts.push_back(messages.empty() ? "" : messages.back().text.c_str());
      captions.push_back(messages.empty() ? "" : messages.back().caption);
      ended.push_back(user.Ended());
      for (int field = 0; field < kAccountFieldCount; ++field)
        user.SetText(FieldRule(static_cast<AccountField>(field)).controlId, "");
    }
  });
  StartAgent();
  messages.clear();
  EXPECT_EQ(OpenAccountDialog(session().window.instance, window, session().vendor, session().account), 0);
  ASSERT_EQ(texts.size(), std::size(cases));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i], cases[i].message) << cases[i].name;
    EXPECT_EQ(captions[i], cases[i].caption) << cases[i].name;
    EXPECT_FALSE(ended[i]) << cases[i].name;
  }
  // After all seven failed submits nothing of the account reached the session.
  EXPECT_FALSE(session().account.accountKnown);
  EXPECT_EQ(session().account.customerEmail, "");
}

// Edit Account views the account with the saved login, fills the form from the reply and submits
// an update; moving the country to Canada makes the following purchases request bring a new tax
// rate.
TEST_F(AccountTest, EditAccountLoadsTheAccountAndUpdatesIt) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  EXPECT_EQ(session().account.taxRate, "0.07");
  std::map<int, std::string> shown;
  int country = -2;
  bool currentPasswordShown = false;
  const int ids[] = {IDC_ACCOUNT_TITLE,
                     IDC_ACCOUNT_FIRST_NAME,
                     IDC_ACCOUNT_LAST_NAME,
                     IDC_ACCOUNT_ADDRESS,
                     IDC_ACCOUNT_CITY,
                     IDC_ACCOUNT_STATE,
                     IDC_ACCOUNT_ZIP,
                     IDC_ACCOUNT_USER_NAME,
                     IDC_ACCOUNT_EMAIL,
                     IDC_ACCOUNT_REPEAT_EMAIL,
                     IDC_ACCOUNT_PASSWORD_LABEL,
                     IDC_ACCOUNT_SUBMIT,
                     IDC_ACCOUNT_PASSWORD,
                     IDC_ACCOUNT_CURRENT_PASSWORD};
  // Counted before the dialog, so the one getpurchases request the update triggers can be told
  // apart from the one made at login.
  const std::size_t purchasesBefore = PurchaseRequests();
  const INT_PTR result = EditAccount([&](DialogUser& user) {
    for (const int id : ids) shown[id] = user.Text(id);
    country = ComboSelection(user);
    currentPasswordShown = IsWindowVisible(user.Item(IDC_ACCOUNT_CURRENT_PASSWORD)) != FALSE;
    user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, "Tailwind88");
    SelectCountry(user, 1);  // Canada: the store's tax follows the address
    user.SetChecked(IDC_ACCOUNT_AGREE, true);
    user.Click(IDC_ACCOUNT_SUBMIT);
  });

  EXPECT_EQ(AccountBodies("view"), Texts{kPilotView});
  EXPECT_EQ(shown[IDC_ACCOUNT_TITLE], "Edit your Kestrum Account...");
  EXPECT_EQ(shown[IDC_ACCOUNT_FIRST_NAME], "Robin");
  EXPECT_EQ(shown[IDC_ACCOUNT_LAST_NAME], "Hale");
  EXPECT_EQ(shown[IDC_ACCOUNT_ADDRESS], "2 Mill Lane");
  EXPECT_EQ(shown[IDC_ACCOUNT_CITY], "Leeds");
  EXPECT_EQ(shown[IDC_ACCOUNT_STATE], "West Yorkshire");
  EXPECT_EQ(shown[IDC_ACCOUNT_ZIP], "LS1 4AB");
  EXPECT_EQ(shown[IDC_ACCOUNT_USER_NAME], "robinh");
  EXPECT_EQ(shown[IDC_ACCOUNT_EMAIL], "pilot@example.com");
  EXPECT_EQ(shown[IDC_ACCOUNT_REPEAT_EMAIL], "pilot@example.com");
  // In a static control's text && shows as a single &, so the label the user reads says "% or &".
  EXPECT_EQ(shown[IDC_ACCOUNT_PASSWORD_LABEL], "Optional New Password (do not use % or &&)");
  EXPECT_EQ(shown[IDC_ACCOUNT_SUBMIT], "Update Account");
  // Neither password box is filled from the view reply.
  EXPECT_EQ(shown[IDC_ACCOUNT_PASSWORD], "");
  EXPECT_EQ(shown[IDC_ACCOUNT_CURRENT_PASSWORD], "");
  EXPECT_EQ(country, 5);  // United Kingdom
  EXPECT_TRUE(currentPasswordShown);

  // No new password: none is sent, the current one is.
  EXPECT_EQ(AccountBodies("update"),
            Texts{std::string(kPilotUpdateStart) + "&UserName=robinh&Password=Tailwind88&Country=Canada"});
  EXPECT_EQ(result, 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().text, "Your account has been successfully updated!");
  EXPECT_EQ(messages.back().caption, "Your account was updated...");
  // The purchases request ran again and brought the new address's tax rate.
  EXPECT_EQ(PurchaseRequests(), purchasesBefore + 1);
  // The tax rate was 0.07 at login and is 0.05 after the update.
  EXPECT_EQ(session().account.taxRate, "0.05");
  EXPECT_EQ(session().account.customerPassword, "Tailwind88");
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Robin");
}

// An update made from the cart's View Account button refreshes the tax text of the open cart: the
// 10.00 item shows 0.70 at a rate of 0.07 and 0.50 at 0.05.
TEST_F(AccountTest, UpdateFromTheCartsViewAccountShowsTheNewTaxInTheOpenCart) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  ASSERT_EQ(session().account.taxRate, "0.07");
  ASSERT_EQ(AddToCart(session().vendor, session().account, session().catalog, session().cartContents,
                      "ten-even", "Ten Dollars", "10.00", "", "01", ""),
            kCartAdded);
  dialogs.Answer(IDD_ACCOUNT, [](DialogUser& user) {
    user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, "Tailwind88");
    SelectCountry(user, 1);  // Canada: 0.05
    user.SetChecked(IDC_ACCOUNT_AGREE, true);
    user.Click(IDC_ACCOUNT_SUBMIT);
  });
  std::string taxBefore, taxAfter;
  dialogs.Answer(IDD_CART, [&](DialogUser& user) {
    // The tax text is read on each side of the click; the account dialog runs modally inside it,
    // so taxAfter already reflects the update.
    taxBefore = session().cartContents.cartTaxText;
    user.Click(IDC_CART_VIEW_ACCOUNT);
    taxAfter = session().cartContents.cartTaxText;
    user.Click(IDC_CART_CLOSE);
  });
  // Checkout opens the cart dialog, which in turn opens the account dialog; no Login dialog
  // appears because the login was saved.
  Command(IDC_CHECKOUT);
  EXPECT_EQ(dialogs.Templates(), (std::vector<int>{IDD_CART, IDD_ACCOUNT}));
  EXPECT_EQ(taxBefore, "0.70");
  // What checkout would show from here on.
  EXPECT_EQ(taxAfter, "0.50");
}

// An empty getpurchases reply after an update does not log the customer out: the dialog still ends
// with 1, and purchases and tax rate keep their values from login.
TEST_F(AccountTest, AnUpdateWhosePurchasesRequestFailsLeavesTheCustomerLoggedIn) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  const std::vector<std::string> purchases = session().account.purchases;
  ASSERT_FALSE(purchases.empty());
  const INT_PTR result = EditAccount([](DialogUser& user) {
    sim::Script(kStorePath, "getpurchases", "");
    user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, "Tailwind88");
    user.SetChecked(IDC_ACCOUNT_AGREE, true);
    user.Click(IDC_ACCOUNT_SUBMIT);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(AccountBodies("update").size(), 1u);
  EXPECT_TRUE(session().account.loggedIn);
  EXPECT_EQ(session().account.purchases, purchases);
  EXPECT_EQ(session().account.taxRate, "0.07");
}

// The store takes the update, then refuses the login it brought: the window
// asks for a login again instead of still showing the customer as welcome.
TEST_F(AccountTest, AnUpdateWhoseLoginIsThenRefusedAsksForALoginAgain) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  EditAccount([](DialogUser& user) {
    // Unlike the empty reply in the test above, "Error:1" is a refusal, so the agent logs out and
    // shows the Login dialog.
    sim::Script(kStorePath, "getpurchases", "Error:1");
    user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, "Tailwind88");
    user.SetChecked(IDC_ACCOUNT_AGREE, true);
    user.Click(IDC_ACCOUNT_SUBMIT);
  });
  EXPECT_EQ(dialogs.Templates(), (std::vector<int>{IDD_ACCOUNT, IDD_LOGIN}));
  EXPECT_FALSE(session().account.loggedIn);
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "You are not logged in.");
  EXPECT_TRUE(Enabled(IDC_LOGIN));
  // Every action that needs a login is disabled, while Login is enabled again.
  for (const int id : {IDC_LOGOUT, IDC_EDIT_ACCOUNT, IDC_ADD_TO_CART}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(AccountTest, EditAccountOpensNoSecondAccountDialog) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  EditAccount([this](DialogUser& user) {
    // A second Edit Account command while the dialog is open must show nothing new; only one
    // account template may be recorded.
    Command(IDC_EDIT_ACCOUNT);
    user.Click(IDCANCEL);
  });
  EXPECT_EQ(dialogs.Templates(), std::vector<int>{IDD_ACCOUNT});
}

// The main window stays usable under the account dialog: a Logout made there
// reloads the store once, not again when the dialog is closed.
TEST_F(AccountTest, ALogoutWhileTheAccountDialogIsOpenReloadsTheStoreOnce) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  EditAccount([this](DialogUser& user) {
    // Queued answers for the message boxes the logout shows, taken in this order.
    answers = {IDYES, IDOK};
    Command(IDC_LOGOUT);
    user.Click(IDCANCEL);
  });
  // The Login dialog appears once, from the logout's reload, and not again when the account dialog
  // is cancelled.
  EXPECT_EQ(dialogs.Templates(), (std::vector<int>{IDD_ACCOUNT, IDD_LOGIN}));
  EXPECT_FALSE(session().account.loggedIn);
}

// Changing e-mail and password updates the session and the saved e-mail setting, so a restart logs
// in with the new values.
TEST_F(AccountTest, ChangedEmailAndPasswordStayUsableAcrossARestart) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  const INT_PTR result = EditAccount([](DialogUser& user) {
    user.SetText(IDC_ACCOUNT_EMAIL, "robin@example.com");
    user.SetText(IDC_ACCOUNT_REPEAT_EMAIL, "robin@example.com");
    user.Type(IDC_ACCOUNT_PASSWORD, "Cross&wind+99");
    user.Type(IDC_ACCOUNT_REPEAT_PASSWORD, "Cross&wind+99");
    user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, "Tailwind88");
    user.SetChecked(IDC_ACCOUNT_AGREE, true);
    user.Click(IDC_ACCOUNT_SUBMIT);
  });
  EXPECT_EQ(result, 1);
  const std::string updateStart =
      "action=update&login=pilot@example.com&Name=Robin&LastName=Hale&Address1=2+Mill+Lane"
      "&City=Leeds&StateProv=West+Yorkshire&Zipcode=LS1+4AB&Email=robin%40example.com";
  // login still carries the old address and Email the new one; Password1 is the new password with
  // & sent as %26 and + as %2B, and Password is the current one.
  EXPECT_EQ(AccountBodies("update"),
            Texts{updateStart + "&Password1=Cross%26wind%2B99&UserName=robinh&Password=Tailwind88"
                                "&Country=United+Kingdom"});
  EXPECT_EQ(session().account.customerEmail, "robin@example.com");
  EXPECT_EQ(session().account.customerPassword, "Cross&wind+99");
  EXPECT_TRUE(session().account.loggedIn);

  // The saved login follows: the next start logs in with the new values.
  std::string savedEmail;
  ASSERT_EQ(ReadSetting("email", savedEmail), 1);
  EXPECT_EQ(savedEmail, "robin@example.com");
  Restart();
  EXPECT_EQ(dialogs.Templates(), std::vector<int>{});
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Robin");
  EXPECT_EQ(session().account.customerPassword, "Cross&wind+99");
}

TEST_F(AccountTest, UpdateWithoutASavedLoginSavesNothing) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  // With the saved login deleted, the update must not write one back; only the session takes the
  // new password.
  DeleteCredentials();
  EditAccount([](DialogUser& user) {
    user.Type(IDC_ACCOUNT_PASSWORD, "Crosswind99");
    user.Type(IDC_ACCOUNT_REPEAT_PASSWORD, "Crosswind99");
    user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, "Tailwind88");
    user.SetChecked(IDC_ACCOUNT_AGREE, true);
    user.Click(IDC_ACCOUNT_SUBMIT);
  });
  std::string saved;
  // Passes when the e-mail setting cannot be read or reads back empty.
  EXPECT_FALSE(ReadSetting("email", saved) == 1 && !saved.empty());
  EXPECT_EQ(session().account.customerPassword, "Crosswind99");
  EXPECT_TRUE(session().account.loggedIn);
}

// A wrong current password is not caught by the form: the store's refusal text is shown, the
// dialog stays open and the session keeps the old password.
TEST_F(AccountTest, WrongCurrentPasswordIsTheStoresRefusal) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  bool ended = true;
  EditAccount([&](DialogUser& user) {
    user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, "Tailwind8");
    user.SetChecked(IDC_ACCOUNT_AGREE, true);
    user.Click(IDC_ACCOUNT_SUBMIT);
    ended = user.Ended();
  });
  EXPECT_FALSE(ended);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().text, "Error: The current password is incorrect.");
  EXPECT_EQ(session().account.customerPassword, "Tailwind88");
}

// The view reply must be "success" followed by exactly the expected number of \x01-separated
// fields; 8 or 10 elements, an empty or refused reply, and a dropped request each end the dialog
// with 0 and one connection-error message, and no update is sent.
TEST_F(AccountTest, ViewRepliesOfTheWrongShapeCloseTheDialog) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  const std::string eight =
      "success\x01"
      "a\x01"
      "b\x01"
      "c\x01"
      "d\x01"
      "e\x01"
      "f\x01"
      "g";
  const struct {
    const char* name;
    std::string reply;
    bool drop;
  } cases[] = {
      {"8 elements", eight, false}, {"10 elements", eight + "\x01h\x01i", false},
      {"empty", "", false},         {"refused", "Error:1", false},
      {"dropped", "", true},
  };
  for (const auto& c : cases) {
    messages.clear();
    if (c.drop)
      sim::Drop(kAccountPath, "view");
    else
      sim::Script(kAccountPath, "view", c.reply);
    // The answer does nothing; the result 0 and the single message come from the failed view.
    const INT_PTR result = EditAccount([](DialogUser&) {});
    EXPECT_EQ(result, 0) << c.name;
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].text, kConnectionError) << c.name;
    EXPECT_EQ(messages[0].caption, "Error") << c.name;
    EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONEXCLAMATION)) << c.name;
  }
  EXPECT_TRUE(AccountBodies("update").empty());
}

// A 9-element view reply has six address fields of 1000 characters, an unknown country and a user
// name holding a NUL byte: each field is cut to its rule's limit, the name to the bytes before the
// NUL, the combo shows no selection, and submit is refused for the missing country.
TEST_F(AccountTest, OverlongViewFieldsAreCutAndAnUnknownCountryIsNoSelection) {
  StartLoggedInAs("pilot@example.com", "Tailwind88");
  const std::string longText(1000, 'w');
  std::string reply = "success";
  // Six fields, first name through postal code, each made of 1000 w characters.
  for (int i = 0; i < 6; ++i) reply += "\x01" + longText;
  reply +=
      "\x01"
      "Atlantis\x01";
  // The explicit length 6 keeps the NUL byte and the bytes after it in the reply.
  reply += std::string("ro\0bin", 6);
  sim::Script(kAccountPath, "view", reply);
  std::map<int, std::size_t> lengths;
  std::string userName;
  int country = -2;
  Texts shownAfterSubmit;
  EditAccount([&](DialogUser& user) {
    for (int field = kFirstName; field <= kPostalCode; ++field) {
      const int id = FieldRule(static_cast<AccountField>(field)).controlId;
      lengths[id] = DialogText(user.dialog(), id).size();
    }
    userName = user.Text(IDC_ACCOUNT_USER_NAME);
    country = ComboSelection(user);
    user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, "Tailwind88");
    // A valid user name is set, so the only fault left at submit is the missing country.
    user.SetText(IDC_ACCOUNT_USER_NAME, "robinh");
    user.SetChecked(IDC_ACCOUNT_AGREE, true);
    user.Click(IDC_ACCOUNT_SUBMIT);
  });
  for (int field = kFirstName; field <= kPostalCode; ++field) {
    const AccountFieldRule& rule = FieldRule(static_cast<AccountField>(field));
    EXPECT_EQ(lengths[rule.controlId], rule.limit) << rule.label;
  }
  EXPECT_EQ(userName, "ro");
  EXPECT_EQ(country, -1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().text, NoCountryText(true));
  EXPECT_EQ(messages.back().caption, "Invalid Entry...");
  EXPECT_TRUE(AccountBodies("update").empty());
}

// Terms replies that are empty, hold a NUL byte or are 10 MB long still open a usable dialog with
// no message; the long one is shown cut to at least kMaxTermsLength and at most one hundredth
// above it.
TEST_F(AccountTest, TermsRepliesOfAnyShapeLeaveAUsableDialog) {
  StartAgent();
  const struct {
    const char* name;
    std::string reply;
    std::size_t shownLength;  // at least
    std::size_t shownAtMost;
  } cases[] = {
      {"empty", "", 0, 0},
      {"NUL bytes", std::string("Terms\0and more", 14), 14, 14},
      {"10 MB", std::string(10 * 1024 * 1024, 't'), kMaxTermsLength, kMaxTermsLength + kMaxTermsLength / 100},
  };
  for (const auto& c : cases) {
    messages.clear();
    // The terms request has an empty body, so its reply is scripted under an empty action.
    sim::Script("/k7terms.asp", "", c.reply);
    std::size_t length = 0;
    dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
      length = DialogText(user.dialog(), IDC_ACCOUNT_TERMS).size();
      user.Click(IDCANCEL);
    });
    EXPECT_EQ(OpenAccountDialog(session().window.instance, window, session().vendor, session().account), 0)
        << c.name;
    EXPECT_GE(length, c.shownLength) << c.name;
    EXPECT_LE(length, c.shownAtMost) << c.name;
    EXPECT_TRUE(messages.empty()) << c.name;
  }
}

// Fixture that opens the verification dialog directly with ShowVerification, as creating an
// account leads to it.
class VerificationTest : public AccountTest {
 protected:
  // Opens the verification dialog as the account dialog does after a creation.
  int Verify(DialogActions actions) {
    dialogs.Answer(IDD_VERIFICATION, std::move(actions));
    return ShowVerification(session().window.instance, window, session().vendor, session().account);
  }
};

// The dialog's result becomes the session's accountVerified flag: Escape yields 0 and clears it, a
// failed check keeps it cleared, and a check after the store verified the address yields 1 and
// sets it.
TEST_F(VerificationTest, ChecksTheStoreAndItsResultBecomesTheFlag) {
  StartLoggedInAs("unverified@example.com", "Pending55");
  EXPECT_FALSE(session().account.accountVerified);

  // Escape before any check: 0, and the flag is cleared.
  session().account.accountVerified = true;
  EXPECT_EQ(Verify([](DialogUser& user) { user.Click(IDCANCEL); }), 0);
  EXPECT_FALSE(session().account.accountVerified);

  // Not verified yet: the dialog stays; "could not verify" ends it with 0.
  messages.clear();
  bool stayed = false;
  EXPECT_EQ(Verify([&](DialogUser& user) {
              user.Click(IDC_VERIFY_DONE);
              stayed = !user.Ended();
              // While the store still reports the account unverified, this button ends the dialog
              // with 0 after a message about contacting support.
              user.Click(IDC_VERIFY_FAILED);
            }),
            0);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text,
            "Your account still has not been verified. Please check your email and click the "
            "verification link.");
  EXPECT_EQ(messages[0].caption, "Account Not Verified");
  EXPECT_EQ(messages[1].text,
            "If you have continued trouble verifying your account, and have tried the \"Resend "
            "Verification Email\" button, please contact Kestrum support.");
  EXPECT_FALSE(session().account.accountVerified);

  // Verified meanwhile: "could not verify" finds it so and ends with 1.
  sim::Verify("unverified@example.com");
  messages.clear();
  EXPECT_EQ(Verify([](DialogUser& user) { user.Click(IDC_VERIFY_FAILED); }), 1);
  EXPECT_TRUE(session().account.accountVerified);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Account Verified");
  EXPECT_EQ(messages[0].text,
            "Your account is actually verified! No further action is necessary. Thank you for "
            "verifying your account!");
}

// Resend sends one request per press and shows Email Sent only for the store's own reply; a
// scripted "success" with CR LF and a dropped request both give the resend error, and the dialog
// stays open throughout.
TEST_F(VerificationTest, ResendSendsTheEmailAndReportsTheReply) {
  StartLoggedInAs("unverified@example.com", "Pending55");
  const std::string failed =
      "There was an error resending your verification email. Please try again shortly or "
      "contact support.";
  bool stayed = false;
  EXPECT_EQ(Verify([&](DialogUser& user) {
              user.Click(IDC_VERIFY_RESEND);  // the store's own "success"
              sim::Script(kAccountPath, "resend", "success\r\n");
              user.Click(IDC_VERIFY_RESEND);
              sim::Drop(kAccountPath, "resend");
              user.Click(IDC_VERIFY_RESEND);
              stayed = !user.Ended();
              user.Click(IDCANCEL);
            }),
            0);
  EXPECT_TRUE(stayed);
  // Each press sent the request once, the dropped one too.
  EXPECT_EQ(AccountBodies("resend"), Texts(3, "action=resend&email=unverified@example.com"));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].caption, "Email Sent!");
  EXPECT_EQ(messages[0].text,
            "We sent you your validation link. Please check your email and click the link to "
            "verify your account.\r\nIf you successfully verified your account you can click the "
            "\"Yes, I Verified my Account button\" to contiue.");
  EXPECT_EQ(messages[1].text, failed);
  EXPECT_EQ(messages[1].caption, "Error");
  EXPECT_EQ(messages[2].text, failed);
}

// Ids, classes, texts, styles and places of both dialogs, in tab order.
struct ExpectedControl {
  int id;
  const char* className;
  const char* text;
  // left and top are the position, while right and bottom hold width and height rather than edges;
  // ExpectTemplate turns them into edges after mapping.
  RECT units;  // x, y, w, h in dialog units
  LONG style;  // bits that must be set
};

// Walks the dialog's children by GW_HWNDNEXT, which for a dialog built from a template is the
// template's order and so the tab order, and compares each one to the expected list.
void ExpectTemplate(HWND dialog, const std::vector<ExpectedControl>& expected) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  ASSERT_EQ(children.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ExpectedControl& want = expected[i];
    const HWND child = children[i];
    char className[64] = {}, text[512] = {};
    GetClassNameA(child, className, sizeof className);
    GetWindowTextA(child, text, sizeof text);
    EXPECT_EQ(GetDlgCtrlID(child), want.id) << i;
    EXPECT_STREQ(className, want.className) << want.id;
    EXPECT_STREQ(text, want.text) << want.id;
    // Only the listed bits are required; any other style bits may be set as well.
    EXPECT_EQ(GetWindowLongA(child, GWL_STYLE) & want.style, want.style) << want.id;
    // Mapped as the dialog manager maps them: position and size each on its own.
    RECT mapped = want.units;
    MapDialogRect(dialog, &mapped);
    // Width and height are mapped on their own and only then added to the mapped position, so
    // rounding matches the dialog manager's and not a mapping of the far corner.
    const RECT place = {mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
    RECT actual;
    GetWindowRect(child, &actual);
    // Converts both corners of the screen rectangle into the dialog's client coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, place.left) << want.id;
    EXPECT_EQ(actual.top, place.top) << want.id;
    EXPECT_EQ(actual.right, place.right) << want.id;
    // A drop-down list is as tall as its selection field.
    if (std::string(className) != "ComboBox") {
      EXPECT_EQ(actual.bottom, place.bottom) << want.id;
    }
  }
}

TEST_F(VerificationTest, BothDialogTemplates) {
  // The dialog manager draws an edit's border as a client edge instead.
  const LONG edit = ES_AUTOHSCROLL | WS_TABSTOP;
  const LONG password = edit | ES_PASSWORD;
  const std::vector<ExpectedControl> account = {
      {1095, "Static", "Create a New Kestrum Account...", {6, 3, 162, 12}, 0},
      {1085, "ComboBox", "Select your Country...", {6, 19, 161, 15}, CBS_DROPDOWNLIST | WS_TABSTOP},
      {1098, "Static", "Account Email (used for account login)", {7, 40, 149, 8}, 0},
      {1086, "Edit", "", {6, 50, 161, 12}, edit},
      {1087, "Edit", "", {6, 66, 161, 12}, edit},
      {1097, "Static", "Billing Information (used during purchasing)", {7, 90, 149, 8}, 0},
      {1088, "Edit", "", {6, 100, 77, 12}, edit},
      {1089, "Edit", "", {89, 100, 78, 12}, edit},
      {1090, "Edit", "", {6, 116, 161, 12}, edit},
      {1091, "Edit", "", {6, 132, 77, 12}, edit},
      {1092, "Edit", "", {89, 132, 78, 12}, edit},
      {1093, "Edit", "", {6, 148, 77, 12}, edit},
      {1096, "Static", "User Name (visible if using public areas)", {7, 173, 149, 8}, 0},
      {1094, "Edit", "", {6, 182, 95, 12}, edit},
      {1101, "Static", "Password (% or && excluded)", {7, 201, 162, 8}, 0},
      {1099, "Edit", "", {6, 211, 78, 12}, password},
      {1100, "Edit", "", {91, 211, 76, 12}, password},
      {1103, "Static", "Current Password (required)", {7, 232, 161, 8}, 0},
      {1102, "Edit", "", {6, 241, 78, 12}, password},
      {1104,
       "Button",
       "I AGREE to the Kestrum Terms of Service.",
       {7, 260, 157, 12},
       BS_AUTOCHECKBOX | WS_TABSTOP},
      {1105, "Button", "Create Account", {6, 273, 74, 16}, WS_TABSTOP},
      {1106, "Button", "Cancel", {118, 273, 50, 16}, WS_TABSTOP},
      {1107, "Edit", "", {182, 5, 274, 284}, ES_MULTILINE | ES_READONLY | WS_VSCROLL},
  };
  const std::vector<ExpectedControl> verification = {
      {1109,
       "Static",
       "Account verification is important because it allows you to purchase and reinstall "
       "products. You should have received an email with a verification link. Please make sure "
       "that mail from noreply@kestrum.com is not held back by your spam filter.",
       {6, 4, 355, 27},
       0},
      {1110,
       "Static",
       "Select this button if you never received the verification email:",
       {19, 42, 199, 8},
       0},
      {1111, "Button", "Yes, I Verified my Account", {62, 69, 115, 15}, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {1112, "Button", "I Could Not Verify my Account", {190, 69, 115, 15}, WS_TABSTOP},
      {1113, "Button", "Resend Verification Email", {232, 39, 115, 15}, WS_TABSTOP},
  };
  StartAgent();
  dialogs.Clear();
  // An empty terms reply keeps the terms edit empty, as the expected text of the last account
  // control requires.
  sim::Script("/k7terms.asp", "", "");
  dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
    ExpectTemplate(user.dialog(), account);
    RECT client;
    GetClientRect(user.dialog(), &client);
    // The 462 by 294 dialog units, mapped with the dialog's own font, must equal the client area.
    RECT size = {0, 0, 462, 294};
    MapDialogRect(user.dialog(), &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    user.Click(IDCANCEL);
  });
  EXPECT_EQ(OpenAccountDialog(session().window.instance, window, session().vendor, session().account), 0);
  // Runs after the account dialog has closed, so the template list records the two dialogs in
  // order.
  Verify([&](DialogUser& user) {
    ExpectTemplate(user.dialog(), verification);
    char caption[64] = {};
    GetWindowTextA(user.dialog(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Account Verification");
    user.Click(IDCANCEL);
  });
  EXPECT_EQ(dialogs.Templates(), (std::vector<int>{IDD_ACCOUNT, IDD_VERIFICATION}));
}

}  // namespace
