// Login, the purchases request, the Login dialog, Logout and the saved login,
// against storesim's demo accounts.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "account/account.h"
#include "account/credential_cipher.h"
#include "agent_fixture.h"
#include "app/startup.h"
#include "base/settings.h"
#include "net/store_address.h"
#include "resource.h"
#include "sim_control.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// The store endpoint whose logged requests the helpers filter, by the action at the start of each
// form body.
const char kStorePath[] = "/v7udizaduv1.asp";
// The message the tests expect whenever start-up or a refresh ends with no login, for example
// after the Login dialog is cancelled.
const char kNoLogin[] =
    "We could not log you into your Kestrum account. Please select the Login option in the main "
    "screen.";

struct DemoAccount {
  const char* email;
  const char* password;
};
// The demo account the simulated store accepts. After login, the tests expect its first name in
// the welcome text.
const DemoAccount kPilot = {"pilot@example.com", "Tailwind88"};

// A registry value as stored: its text and whether it exists.
struct StoredValue {
  bool exists = false;
  std::string text;
};

// Reads a value under kSettingsKey in HKEY_CURRENT_USER. If the key or the value is missing, the
// result has exists false and empty text. strnlen stops the text at the stored terminator. A value
// too large for the 1024-byte buffer makes the query fail, so it reads as absent.
StoredValue ReadStoredValue(const char* name) {
  StoredValue value;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
  char buffer[1024] = {};
  DWORD size = sizeof buffer;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) ==
      ERROR_SUCCESS) {
    value.exists = true;
    value.text.assign(buffer, strnlen(buffer, size));
  }
  RegCloseKey(key);
  return value;
}

class LoginTest : public AgentTest {
 protected:
  // A login saved as the program saves it.
  void SaveLogin(const std::string& email, const std::string& password) {
    // The e-mail is stored as plain text and the password enciphered, so the program's start-up
    // load finds a saved login.
    ASSERT_EQ(WriteSetting("email", email), 1);
    ASSERT_EQ(WriteSetting("password", CredentialCipher(password, CipherDirection::kEncipher)), 1);
  }

  // Answers the next Login dialog by typing an account and pressing Login.
  void AnswerLogin(const DemoAccount& account, bool stayLoggedIn = true) {
    // The answer is stored and runs only when the next Login dialog opens, so the account and the
    // flag are captured by value.
    dialogs.Answer(IDD_LOGIN, [account, stayLoggedIn](DialogUser& user) {
      user.SetText(IDC_LOGIN_EMAIL, account.email);
      user.SetText(IDC_LOGIN_PASSWORD, account.password);
      user.SetChecked(IDC_STAY_LOGGED_IN, stayLoggedIn);
      user.Click(IDC_LOGIN_SUBMIT);
    });
  }

  // rfind with position 0 is a prefix test, so this keeps only the purchases posts to the store
  // endpoint.
  static std::vector<LoggedRequest> PurchaseRequests() {
    std::vector<LoggedRequest> requests;
    for (const LoggedRequest& request : sim::Log(kStorePath))
      if (request.body.rfind("action=getpurchases", 0) == 0) requests.push_back(request);
    return requests;
  }

  static std::size_t CatalogRequests() {
    const std::vector<LoggedRequest> log = sim::Log(kStorePath);
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const LoggedRequest& r) {
      return r.body.rfind("action=catalog", 0) == 0;
    }));
  }

  // Clearing selection and focus on every row (-1) first leaves exactly one row selected. Pump
  // lets the window handle the change notifications before the caller checks anything.
  void SelectRow(int row) {
    const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Pump();
  }

  Texts ProductTitles() const {
    Texts titles;
    for (const auto& row : ListRows()) titles.push_back(row[0]);
    return titles;
  }

  // Checks the window's controls and the session's flags together, so a mismatch between them
  // fails the test.
  void ExpectLoggedInAs(const std::string& firstName) {
    EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome " + firstName);
    EXPECT_FALSE(Enabled(IDC_LOGIN));
    EXPECT_TRUE(Enabled(IDC_LOGOUT));
    EXPECT_TRUE(Enabled(IDC_EDIT_ACCOUNT));
    EXPECT_TRUE(session().account.loggedIn);
    EXPECT_TRUE(session().account.shoppingEnabled);
  }

  void ExpectLoggedOut() {
    EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "You are not logged in.");
    EXPECT_TRUE(Enabled(IDC_LOGIN));
    for (const int id : {IDC_LOGOUT, IDC_EDIT_ACCOUNT, IDC_APPLY_COUPON, IDC_ADD_TO_CART})
      EXPECT_FALSE(Enabled(id)) << id;
  }

  // Starts afresh in the same test, as a new process would; the registry
  // stays. beforeStart may script the store.
  void Restart(const std::function<void()>& beforeStart = nullptr) {
    // Resets the window, the process-wide session, recorded messages, dialog answers and the
    // simulator. beforeStart runs after sim::Reset so that its scripts are not wiped before
    // StartAgent.
    DestroyWindow(window);
    window = nullptr;
    TheSession() = StoreSession();
    messages.clear();
    dialogs.Clear();
    sim::Reset();
    if (beforeStart) beforeStart();
    StartAgent();
  }
};

TEST_F(LoginTest, SavedLoginLogsInAtStartWithoutTheDialog) {
  // Checks the order of requests: exactly two, the login post first and the catalog second. None
  // of the values needs escaping, so the body holds them as typed.
  SaveLogin(kPilot.email, kPilot.password);
  StartAgent();
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_TRUE(messages.empty()) << MessageTexts()[0];
  ExpectLoggedInAs("Robin");
  EXPECT_TRUE(session().account.accountKnown);
  EXPECT_TRUE(session().account.accountVerified);
  EXPECT_EQ(session().account.taxRate, "0.07");

  // The login comes before the catalog, as one form post with the values as they stand.
  const std::vector<LoggedRequest> log = sim::Log(kStorePath);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body,
            "action=getpurchases&version=2.11&qs=2&email=pilot@example.com&password=Tailwind88"
            "&vendorid=calder");
  EXPECT_EQ(log[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(log[1].body.rfind("action=catalog", 0), 0u);
}

TEST_F(LoginTest, OwnedProductsStandOnTopAndMyLibraryShowsOnlyThem) {
  SaveLogin(kPilot.email, kPilot.password);
  StartAgent();
  // Owned products carry a "* " prefix and the Library category. The list must hold more than
  // these, so products for sale follow them.
  const Rows owned = {{"* AT-4 Tundra Bush Trainer", "Aircraft", "Library"},
                      {"* Riverton Municipal (Classic)", "Scenery", "Library"},
                      {"* Glenmoor Highlands Photoreal Scenery", "Scenery", "Library"},
                      {"* Signalbox Pro: Interlocking Toolkit", "Utilities", "Library"}};
  const Rows rows = ListRows();
  ASSERT_GT(rows.size(), owned.size());
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + owned.size()), owned);
  const Texts titles = ProductTitles();
  // Bought products are not offered again; a gift voucher does not make a product owned.
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "AT-4 Tundra Bush Trainer"), 0);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const std::vector<std::string>& row) {
                            return row[0] == "CX-90 Courier Twin Turboprop" && row[2] == "$39.95";
                          }),
            1);

  ChooseCategory("My Library");
  EXPECT_EQ(ListRows(), owned);

  // Selecting an owned product shows the owned-product layout with its order.
  // The record of the three-file product is longer than 199 characters and
  // comes back whole, order number included.
  SelectRow(2);
  EXPECT_EQ(session().page.selected.productId, "sc-glenmoor");
  EXPECT_EQ(session().page.selected.orderNumber, "100877");
  EXPECT_TRUE(session().page.selected.multiFile);
  EXPECT_FALSE(Enabled(IDC_ADD_TO_CART));
  EXPECT_TRUE(Enabled(IDC_OPEN_FILE_FOLDER));
  EXPECT_NE(ControlText(IDC_ORDER_INFO).find("100877"), std::string::npos);
  std::string record;
  // The lookup is given the id in upper case and still finds it, so the match ignores case.
  // Results: 1 with the record filled, 0 when not owned, 0 for an owned id in gift mode, and -2
  // for an empty id.
  EXPECT_EQ(FindPurchase(session().account, "SC-GLENMOOR", &record), 1);
  EXPECT_GT(record.size(), 199u);
  EXPECT_EQ(record.substr(record.size() - 9), "*0*100877");
  EXPECT_EQ(FindPurchase(session().account, "cx90-courier", nullptr), 0);
  session().account.giftMode = true;
  EXPECT_EQ(FindPurchase(session().account, "at4-tundra", nullptr), 0);
  session().account.giftMode = false;
  EXPECT_EQ(FindPurchase(session().account, "", nullptr), -2);
}

TEST_F(LoginTest, StartWithoutSavedLoginOpensTheDialogAndStayLoggedInKeepsTheLogin) {
  // Collects what the dialog shows on opening, so the expectations can run after StartAgent
  // returns.
  struct {
    std::string caption, email;
    bool checked = false, focusInEmail = false, centred = false;
  } opening;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    char caption[128] = {};
    GetWindowTextA(user.dialog(), caption, sizeof caption);
    opening.caption = caption;
    opening.email = user.Text(IDC_LOGIN_EMAIL);
    opening.checked = user.Checked(IDC_STAY_LOGGED_IN);
    opening.focusInEmail = GetFocus() == user.Item(IDC_LOGIN_EMAIL);
    RECT desktop, dialog;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(user.dialog(), &dialog);
    // Compares doubled centres (left plus right), so a tolerance of 1 allows the centres to differ
    // by half a pixel, as odd sizes round.
    opening.centred = std::abs((dialog.left + dialog.right) - (desktop.left + desktop.right)) <= 1 &&
                      std::abs((dialog.top + dialog.bottom) - (desktop.top + desktop.bottom)) <= 1;
    user.SetText(IDC_LOGIN_EMAIL, kPilot.email);
    user.SetText(IDC_LOGIN_PASSWORD, kPilot.password);
    user.Click(IDC_LOGIN_SUBMIT);
  });
  StartAgent();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].templateId, IDD_LOGIN);
  // Opened at start-up, the dialog has no owner window.
  EXPECT_EQ(dialogs.Shown()[0].owner, nullptr);
  EXPECT_EQ(dialogs.Shown()[0].result, 1);
  EXPECT_EQ(opening.caption, "Log in to your Kestrum Acount...");
  EXPECT_EQ(opening.email, "");
  EXPECT_TRUE(opening.checked);
  EXPECT_TRUE(opening.focusInEmail);
  EXPECT_TRUE(opening.centred);
  EXPECT_TRUE(messages.empty());
  ExpectLoggedInAs("Robin");

  // The e-mail as it is; the password enciphered as upper-case hexadecimal.
  EXPECT_EQ(ReadStoredValue("email").text, kPilot.email);
  // Two upper-case hex digits per character, so the 10-character password gives 20 digits.
  EXPECT_EQ(ReadStoredValue("password").text, "E1892D0C79C4AE1222B9");

  // A restart with the saved login logs in without showing the dialog.
  Restart();
  EXPECT_TRUE(dialogs.Shown().empty());
  ExpectLoggedInAs("Robin");
}

TEST_F(LoginTest, LoginWithoutStayLoggedInSavesNothingAndTheBoxIsTickedAtEveryOpening) {
  AnswerLogin(kPilot, false);
  StartAgent();
  ExpectLoggedInAs("Robin");
  EXPECT_FALSE(ReadStoredValue("email").exists);
  EXPECT_FALSE(ReadStoredValue("password").exists);

  bool checked = false;
  // The answer only reads the box and never clicks Login. The test then expects the logged-out
  // state and the start-up message.
  Restart([&] {
    dialogs.Answer(IDD_LOGIN, [&checked](DialogUser& user) { checked = user.Checked(IDC_STAY_LOGGED_IN); });
  });
  EXPECT_EQ(dialogs.Templates(), std::vector<int>{IDD_LOGIN});
  EXPECT_TRUE(checked);
  ExpectLoggedOut();
  EXPECT_EQ(MessageTexts(), Texts{kNoLogin});
}

TEST_F(LoginTest, RejectedSavedLoginIsForgottenAndTheDialogSaysInvalidLogin) {
  // A wrong password is saved, so the start-up login is rejected before the dialog opens.
  SaveLogin(kPilot.email, "Tailwind99");
  struct {
    std::string email, password;
    bool saved = true, accountKnown = true, endedAfterWrongPassword = true;
    HWND dialog = nullptr;
  } seen;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    seen.dialog = user.dialog();
    seen.email = user.Text(IDC_LOGIN_EMAIL);
    seen.password = user.Text(IDC_LOGIN_PASSWORD);
    // Checked while the dialog is open: the rejected login must already be deleted from the
    // registry and unknown to the session.
    seen.saved = ReadStoredValue("email").exists || ReadStoredValue("password").exists;
    seen.accountKnown = session().account.accountKnown;
    user.SetText(IDC_LOGIN_EMAIL, kPilot.email);
    user.SetText(IDC_LOGIN_PASSWORD, "Tailwind77");
    user.Click(IDC_LOGIN_SUBMIT);
    // A wrong password shows a message but leaves the dialog open, so the correct one can then be
    // tried in the same dialog.
    seen.endedAfterWrongPassword = user.Ended();
    user.SetText(IDC_LOGIN_PASSWORD, kPilot.password);
    user.Click(IDC_LOGIN_SUBMIT);
  });
  StartAgent();
  EXPECT_EQ(seen.email, "");
  EXPECT_EQ(seen.password, "");
  EXPECT_FALSE(seen.saved);
  EXPECT_FALSE(seen.accountKnown);
  EXPECT_FALSE(seen.endedAfterWrongPassword);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "We could not log you in with the information provided. Please check your information "
            "and try again.");
  EXPECT_EQ(messages[0].caption, "Invalid Login");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONEXCLAMATION));
  // The message is owned by the dialog, not the main window.
  EXPECT_EQ(messages[0].owner, seen.dialog);
  // Three purchase requests: the saved login, the wrong password and the correct one.
  EXPECT_EQ(PurchaseRequests().size(), 3u);
  EXPECT_EQ(dialogs.Shown()[0].result, 1);
  ExpectLoggedInAs("Robin");
}

TEST_F(LoginTest, TooShortEmailOrPasswordGivesInvalidAccountWithoutARequest) {
  // A 5-character e-mail, a 7-character password, and both empty. The message asks for at least 8
  // characters, and every case is refused before any request.
  const DemoAccount cases[] = {{"a@b.c", "Tailwind88"}, {kPilot.email, "Tailwi8"}, {"", ""}};
  std::vector<bool> ended;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    for (const DemoAccount& c : cases) {
      user.SetText(IDC_LOGIN_EMAIL, c.email);
      user.SetText(IDC_LOGIN_PASSWORD, c.password);
      user.Click(IDC_LOGIN_SUBMIT);
      ended.push_back(user.Ended());
    }
  });
  StartAgent();
  EXPECT_EQ(ended, std::vector<bool>(3, false));
  EXPECT_TRUE(PurchaseRequests().empty());
  // The three refusals come first; the fourth message comes from start-up after the dialog closes
  // without a login.
  ASSERT_EQ(messages.size(), 4u);  // then the start-up's "could not log you in"
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(messages[i].caption, "Invalid Account");
    EXPECT_EQ(messages[i].style, static_cast<UINT>(MB_OK));
    EXPECT_EQ(messages[i].text,
              "You entered an invalid email address or password. Please make sure you enter a valid "
              "email address and your Kestrum account password that is at least 8 characters long.");
  }
  // The answer never closed the dialog, so its result is the left-open marker.
  EXPECT_EQ(dialogs.Shown()[0].result, kDialogLeftOpen);
}

TEST_F(LoginTest, EnterInThePasswordEditActsAsLogin) {
  dialogs.Answer(IDD_LOGIN, [](DialogUser& user) {
    user.SetText(IDC_LOGIN_EMAIL, kPilot.email);
    // Typed rather than set, then Enter in the password edit, which must submit like the Login
    // button.
    user.Type(IDC_LOGIN_PASSWORD, kPilot.password);
    user.PressEnter(IDC_LOGIN_PASSWORD);
  });
  StartAgent();
  EXPECT_EQ(dialogs.Shown()[0].result, 1);
  EXPECT_EQ(PurchaseRequests().size(), 1u);
  ExpectLoggedInAs("Robin");
}

TEST_F(LoginTest, LongPasswordCanBeTypedWhole) {
  // Wider than the edit: the text scrolls instead of being refused.
  const std::string password(60, 'p');
  std::string typed;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    user.Type(IDC_LOGIN_PASSWORD, password);
    typed = user.Text(IDC_LOGIN_PASSWORD);
  });
  StartAgent();
  EXPECT_EQ(typed, password);
}

TEST_F(LoginTest, LinksOpenThePasswordPageAndLeaveTheDialogOpen) {
  bool endedAfterLinks = true;
  std::string accountTitle;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    // The link is opened once by click and once by Enter, so the same password page appears twice
    // in opened.
    user.ClickLink(IDC_FORGOT_PASSWORD);
    // Enter on the link, reached with Tab, opens it too.
    NMLINK enter = {};
    enter.hdr.hwndFrom = user.Item(IDC_FORGOT_PASSWORD);
    enter.hdr.idFrom = IDC_FORGOT_PASSWORD;
    enter.hdr.code = NM_RETURN;
    // NM_RETURN is sent as a WM_NOTIFY to the dialog, which is what a SysLink sends when Enter is
    // pressed on it.
    SendMessageA(user.dialog(), WM_NOTIFY, IDC_FORGOT_PASSWORD, reinterpret_cast<LPARAM>(&enter));
    // The account dialog opens in create mode; cancelled, it leaves the Login dialog open.
    user.ClickLink(IDC_CREATE_ACCOUNT);
    endedAfterLinks = user.Ended();
  });
  dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
    accountTitle = user.Text(IDC_ACCOUNT_TITLE);
    user.Click(IDC_ACCOUNT_CANCEL);
  });
  StartAgent();
  EXPECT_FALSE(endedAfterLinks);
  EXPECT_EQ(opened, (Texts{StoreUrl(true, "/lostpwd.asp"), StoreUrl(true, "/lostpwd.asp")}));
  // The store address points at the local simulator over https.
  EXPECT_EQ(opened[0].rfind("https://localhost:", 0), 0u);
  EXPECT_EQ(dialogs.Templates(), (std::vector<int>{IDD_LOGIN, IDD_ACCOUNT}));
  EXPECT_EQ(accountTitle, "Create a New Kestrum Account...");
}

TEST_F(LoginTest, LoginButtonOpensTheDialogAndIsIgnoredWhileItIsOpen) {
  // No answer is registered, so the start-up dialog is cancelled.
  StartAgent();
  EXPECT_EQ(MessageTexts(), Texts{kNoLogin});

  // Cancelled: the login failed.
  messages.clear();
  // With no answer registered, this dialog is cancelled too, which gives the Error message instead
  // of the start-up one.
  Command(IDC_LOGIN);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Error: Could not login with the information entered.");
  EXPECT_EQ(messages[0].caption, "Error");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONEXCLAMATION));
  ExpectLoggedOut();

  messages.clear();
  std::size_t dialogsWhileOpen = 0;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    // Sent while the Login dialog is open. Neither command opens another dialog: the count of 3
    // covers only start-up, the cancelled attempt and this one.
    SendMessageA(window, WM_COMMAND, IDC_LOGIN, 0);
    SendMessageA(window, WM_COMMAND, IDC_EDIT_ACCOUNT, 0);
    dialogsWhileOpen = dialogs.Shown().size();
    user.SetText(IDC_LOGIN_EMAIL, kPilot.email);
    user.SetText(IDC_LOGIN_PASSWORD, kPilot.password);
    user.Click(IDC_LOGIN_SUBMIT);
  });
  const std::size_t catalogsBefore = CatalogRequests();
  Command(IDC_LOGIN);
  EXPECT_EQ(dialogsWhileOpen, 3u);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Robin");
  // The store is reloaded after the login, with the owned products on top.
  EXPECT_EQ(CatalogRequests(), catalogsBefore + 1);
  EXPECT_EQ(ProductTitles()[0], "* AT-4 Tundra Bush Trainer");
  ExpectPanelShowsFirstRow("after the login");
}

TEST_F(LoginTest, ErrorTwoLogsInWithoutPurchases) {
  // This account's purchases reply is of the Error:2 kind. It still logs in, with its own tax
  // rate.
  SaveLogin("quiet@example.com", "Meadow77x");
  StartAgent();
  ExpectLoggedInAs("Jo");
  EXPECT_EQ(session().account.taxRate, "0.05");
  // One purchases entry is kept, but the My Library list stays empty, so that entry yields no
  // owned row.
  EXPECT_EQ(session().account.purchases.size(), 1u);
  ChooseCategory("My Library");
  EXPECT_TRUE(ListRows().empty());
}

TEST_F(LoginTest, EmailAndPasswordAreEscapedWhereTheFormDecoderWouldMisreadThem) {
  // Plus, percent, ampersand and equals would be misread by a form decoder.
  SaveLogin("ann+sims@example.com", "P+ss%w&rd=1");
  StartAgent();
  ExpectLoggedInAs("Ann");
  const std::vector<LoggedRequest> requests = PurchaseRequests();
  ASSERT_EQ(requests.size(), 1u);
  // Each of those characters becomes %2B, %25, %26 or %3D, while '@' and '.' stay as they are.
  EXPECT_EQ(requests[0].body,
            "action=getpurchases&version=2.11&qs=2&email=ann%2Bsims@example.com"
            "&password=P%2Bss%25w%26rd%3D1&vendorid=calder");
  EXPECT_EQ(ProductTitles()[0], "* Lindqvist Harbour Tugs Vol. 1");
}

// A reload of the store whose login fails (here an empty reply to the
// purchases request, as after a checkout) leaves nothing to buy.
TEST_F(LoginTest, ARefreshThatEndsLoggedOutLeavesNothingToBuy) {
  SaveLogin(kPilot.email, kPilot.password);
  StartAgent();
  ExpectLoggedInAs("Robin");
  // An empty purchases reply makes the refresh's login fail.
  sim::Script(kStorePath, "getpurchases", "");
  RefreshStore(session());
  EXPECT_FALSE(session().account.loggedIn);
  ExpectLoggedOut();
  // The bundle pricing control is also expected to be disabled once logged out.
  EXPECT_FALSE(Enabled(IDC_BUNDLE_PRICING));
}

// A reload that lists nothing for this customer (every product hidden) leaves
// nothing of the product shown before to buy.
TEST_F(LoginTest, ARefreshThatListsNoRowsLeavesNothingToBuy) {
  SaveLogin(kPilot.email, kPilot.password);
  StartAgent();
  const auto rows = ListRows();
  // The first row without the "* " prefix is a product for sale. Selecting it must enable Add to
  // Cart before the refresh.
  const auto forSale = std::find_if(rows.begin(), rows.end(), [](const std::vector<std::string>& row) {
    return row[0].rfind("* ", 0) != 0;
  });
  ASSERT_NE(forSale, rows.end());
  const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list, static_cast<int>(forSale - rows.begin()), LVIS_SELECTED | LVIS_FOCUSED,
                        LVIS_SELECTED | LVIS_FOCUSED);
  Pump();
  ASSERT_TRUE(Enabled(IDC_ADD_TO_CART));

  // A catalog of one product that the list then leaves out, so the refresh shows no rows.
  sim::Script(kStorePath, "catalog", TestCatalog({{"gone", "Gone", "9.00", "Ships", "Yes"}}));
  RefreshStore(session());
  EXPECT_TRUE(ListRows().empty());
  for (const int id : {IDC_ADD_TO_CART, IDC_APPLY_COUPON}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_FALSE(Visible(IDC_BUNDLE_PRICING));
}

TEST_F(LoginTest, LogoutAnsweredNoChangesNothing) {
  SaveLogin(kPilot.email, kPilot.password);
  StartAgent();
  const Rows rows = ListRows();
  // The queued answer is given to the confirmation message box. With No, the list, the registry
  // and the request count stay as they were.
  answers = {IDNO};
  Command(IDC_LOGOUT);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "Are you sure you want to log out? Any products in your cart or discounts applied will "
            "be lost.");
  EXPECT_EQ(messages[0].caption, "Logout Confirmation");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(messages[0].owner, window);
  ExpectLoggedInAs("Robin");
  EXPECT_EQ(ListRows(), rows);
  EXPECT_EQ(ReadStoredValue("email").text, kPilot.email);
  // Still one purchase request: No does not trigger a refresh.
  EXPECT_EQ(PurchaseRequests().size(), 1u);
}

TEST_F(LoginTest, LogoutAnsweredYesForgetsTheLoginAndRefreshes) {
  SaveLogin(kPilot.email, kPilot.password);
  StartAgent();
  const std::size_t catalogsBefore = CatalogRequests();
  // Yes deletes the saved login, clears the account in memory and refreshes the store.
  answers = {IDYES};
  Command(IDC_LOGOUT);
  EXPECT_FALSE(ReadStoredValue("email").exists);
  EXPECT_FALSE(ReadStoredValue("password").exists);
  EXPECT_EQ(session().account.customerEmail, "");
  EXPECT_EQ(session().account.customerPassword, "");
  EXPECT_FALSE(session().account.accountKnown);
  EXPECT_FALSE(session().account.accountVerified);
  EXPECT_FALSE(session().account.shoppingEnabled);
  EXPECT_TRUE(session().account.purchases.empty());
  EXPECT_EQ(session().account.customerFirstName, "");
  EXPECT_STREQ(session().account.welcomeName, "");
  // The refresh asks for a login again; cancelled, it says so.
  EXPECT_EQ(dialogs.Templates(), std::vector<int>{IDD_LOGIN});
  // The refresh opens the Login dialog with no answer registered. messages[0] is the confirmation,
  // followed by the no-login message.
  EXPECT_EQ(MessageTexts(), (Texts{messages[0].text, kNoLogin}));
  ExpectLoggedOut();
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items");
  EXPECT_FALSE(Enabled(IDC_CHECKOUT));
  EXPECT_EQ(CatalogRequests(), catalogsBefore + 1);
  // After logout, no product is shown as owned.
  for (const std::string& title : ProductTitles()) EXPECT_NE(title.rfind("* ", 0), 0u) << title;
}

TEST_F(LoginTest, EditAccountOpensTheAccountDialogAndRefreshesTheWelcomeText) {
  SaveLogin(kPilot.email, kPilot.password);
  StartAgent();
  Texts titles;
  const auto cancel = [&](DialogUser& user) {
    titles.push_back(user.Text(IDC_ACCOUNT_TITLE));
    user.Click(IDC_ACCOUNT_CANCEL);
  };
  // The two answers are used in order, one for each opening of the account dialog.
  dialogs.Answer(IDD_ACCOUNT, cancel);
  dialogs.Answer(IDD_ACCOUNT, cancel);
  session().account.customerFirstName = "Robert";
  Command(IDC_EDIT_ACCOUNT);
  // The status text is rebuilt from the first name in memory when the dialog closes.
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Robert");
  session().account.customerFirstName = "";
  Command(IDC_EDIT_ACCOUNT);
  // With an empty first name, the status keeps the previous name while welcomeName is expected to
  // be empty.
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Robert");
  EXPECT_STREQ(session().account.welcomeName, "");
  // Both opened the dialog in edit mode, which loads the account first.
  EXPECT_EQ(dialogs.Templates(), (std::vector<int>{IDD_ACCOUNT, IDD_ACCOUNT}));
  EXPECT_EQ(titles, Texts(2, "Edit your Kestrum Account..."));
  // Edit mode loads the account each time, so there are two requests to the account endpoint.
  EXPECT_EQ(sim::Log("/k7account.asp").size(), 2u);
}

TEST_F(LoginTest, FaultyRepliesInTheDialog) {
  const struct {
    const char* name;
    std::string reply;  // empty with drop: the connection is dropped
    bool drop;
    const char* caption;
  } cases[] = {
      {"rejected", "Error:1", false, "Invalid Login"},
      {"empty", "", false, "Login Error"},
      {"dropped", "", true, "Login Error"},
      {"Error:2 without the blank", "Error:2*Jo*x*0.05*1", false, "Login Error"},
      {"trailing bar", "success*Ann*x*0.07*1|", false, "Login Error"},
      {"short summary", "success*Ann", false, "Login Error"},
  };
  std::vector<std::string> captions;
  std::vector<bool> loggedIn;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    // Each case is tried in the same dialog, with the reply scripted just before the click.
    for (const auto& c : cases) {
      if (c.drop)
        sim::Drop(kStorePath, "getpurchases");
      else
        sim::Script(kStorePath, "getpurchases", c.reply);
      user.SetText(IDC_LOGIN_EMAIL, kPilot.email);
      user.SetText(IDC_LOGIN_PASSWORD, kPilot.password);
      user.Click(IDC_LOGIN_SUBMIT);
      // The caption of the latest message, or empty if none was shown.
      captions.push_back(messages.empty() ? "" : messages.back().caption);
      // Records a failure as either a login in the session or a closed dialog. Every case must
      // show neither.
      loggedIn.push_back(session().account.loggedIn || user.Ended());
    }
  });
  StartAgent();
  for (std::size_t i = 0; i < captions.size(); ++i) {
    EXPECT_EQ(captions[i], cases[i].caption) << cases[i].name;
    EXPECT_FALSE(loggedIn[i]) << cases[i].name;
  }
  ExpectLoggedOut();
}

TEST_F(LoginTest, WelcomeTextShowsAtMost149CharactersAndNeedsAFirstName) {
  const std::string longName(500, 'N');
  SaveLogin(kPilot.email, kPilot.password);
  // The second star-separated field is the first name; here it is 500 characters long.
  sim::Script(kStorePath, "getpurchases", "success*" + longName + "*x*0.07*1");
  StartAgent();
  // The status shows the first 149 characters, while the session keeps all 500.
  ExpectLoggedInAs(longName.substr(0, 149));
  EXPECT_EQ(session().account.customerFirstName, longName);

  // Logged in without a first name: shown as not logged in.
  Restart([] { sim::Script(kStorePath, "getpurchases", "success**x*0.07*1"); });
  EXPECT_TRUE(session().account.loggedIn);
  // Logged in but with shopping disabled, the window shows the logged-out state and start-up
  // reports no login.
  EXPECT_FALSE(session().account.shoppingEnabled);
  ExpectLoggedOut();
  EXPECT_EQ(MessageTexts(), Texts{kNoLogin});
}

TEST_F(LoginTest, LoginDialogTemplate) {
  struct Control {
    int id;
    std::string className;
    std::string text;
  };
  std::vector<Control> controls;
  LONG passwordStyle = 0;
  dialogs.Answer(IDD_LOGIN, [&](DialogUser& user) {
    // Child windows are walked from GW_CHILD through GW_HWNDNEXT in the dialog template's order,
    // so expected is compared index by index. The id -1 is a static without an id.
    for (HWND child = GetWindow(user.dialog(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char className[64] = {}, text[256] = {};
      GetClassNameA(child, className, sizeof className);
      GetWindowTextA(child, text, sizeof text);
      controls.push_back({GetDlgCtrlID(child), className, text});
    }
    passwordStyle = GetWindowLongA(user.Item(IDC_LOGIN_PASSWORD), GWL_STYLE);
  });
  StartAgent();
  const std::vector<Control> expected = {
      {-1, "Static", "Kestrum Account Email Address"},
      {1003, "Edit", ""},
      {117, "Static", "Password"},
      {1005, "Edit", ""},
      {1006, "Button", "Login"},
      {1007, "Static", "An account is required in order to purchase or retrieve your orders."},
      {1008, "Button", "Stay logged in on this computer"},
      {1009, "SysLink", "Create a New Kestrum Account"},
      {1010, "Button", "Cancel"},
      {1011, "Static", "Need an account? Use the link at the bottom of this screen."},
      {1012, "SysLink", "Forgot your Password?"},
  };
  ASSERT_EQ(controls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(controls[i].id, expected[i].id) << i;
    EXPECT_EQ(controls[i].className, expected[i].className) << i;
    // A SysLink reports its text with or without the link markup.
    if (expected[i].className != "SysLink") {
      EXPECT_EQ(controls[i].text, expected[i].text) << i;
    }
  }
  // ES_PASSWORD masks what is typed in the password edit.
  EXPECT_NE(passwordStyle & ES_PASSWORD, 0);
}

// Each refresh, whether at start-up, on logout or on login, must end showing the first row.
TEST_F(LoginTest, RefreshesShowTheirFirstRowAndSelectNoOther) {
  SaveLogin(kPilot.email, kPilot.password);
  StartAgent();
  ExpectPanelShowsFirstRow("start, logged in");
  answers = {IDYES};
  Command(IDC_LOGOUT);
  ExpectPanelShowsFirstRow("after Logout");
  AnswerLogin(kPilot);
  Command(IDC_LOGIN);
  ExpectLoggedInAs("Robin");
  ExpectPanelShowsFirstRow("after Login");
}

TEST_F(LoginTest, AfterLogoutTheListIsTheListOfAStartWithoutLogin) {
  StartAgent();
  const Rows withoutLogin = ListRows();
  // The list without a login includes rows marked Beta, so it differs from the logged-in list.
  ASSERT_TRUE(std::any_of(withoutLogin.begin(), withoutLogin.end(),
                          [](const std::vector<std::string>& row) { return row[2] == "Beta"; }));
  SaveLogin(kPilot.email, kPilot.password);
  Restart();
  ExpectLoggedInAs("Robin");
  ASSERT_NE(ListRows(), withoutLogin);
  // Logout, Yes; the Login dialog that follows is cancelled.
  answers = {IDYES};
  Command(IDC_LOGOUT);
  EXPECT_EQ(dialogs.Templates(), std::vector<int>{IDD_LOGIN});
  EXPECT_FALSE(session().account.loggedIn);
  // The logged-out refresh gives back exactly the list of a start without a login.
  EXPECT_EQ(ListRows(), withoutLogin);
}

TEST_F(LoginTest, WhatAnEmptyCatalogDisabledWorksAgainAfterARefreshWithProducts) {
  const int disabledByEmptyCatalog[] = {IDC_READ_MORE, IDC_PRODUCT_SUPPORT, IDC_PRODUCT_TITLE,
                                        IDC_PRODUCT_INFO};
  // The empty catalog reply is expected to apply only to the start-up request; the list after
  // login is not empty.
  sim::Script(kStorePath, "catalog", "");
  StartAgent();
  for (const int id : disabledByEmptyCatalog) EXPECT_FALSE(Enabled(id)) << id;
  AnswerLogin(kPilot);
  Command(IDC_LOGIN);
  ExpectLoggedInAs("Robin");
  EXPECT_FALSE(ListRows().empty());
  for (const int id : disabledByEmptyCatalog) EXPECT_TRUE(Enabled(id)) << id;
}

// The saved login in the registry, without a window.
class SavedLoginTest : public LoginTest {};

// Works on the session directly and never calls StartAgent.
TEST_F(SavedLoginTest, SaveAndLoadGiveBackThePair) {
  // 149 characters is the most the Login dialog takes, 255 the most saved.
  for (const std::size_t length : {8u, 9u, 50u, 127u, 128u, 149u, 255u}) {
    // A fresh session for each length, so nothing carries over from the previous iteration.
    TheSession() = StoreSession();
    session().account.customerEmail = kPilot.email;
    session().account.customerPassword = std::string(length, 'k');
    session().account.customerPassword[0] = '%';
    ASSERT_EQ(SaveCredentials(session().account), 1) << length;
    const std::string stored = ReadStoredValue("password").text;
    EXPECT_EQ(stored.size(), 2 * length);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    ASSERT_EQ(SaveCredentials(session().account), 1);
    EXPECT_EQ(ReadStoredValue("password").text, stored) << "the same password, the same text";

    const std::string password = session().account.customerPassword;
    // A fresh session again, so the loaded pair can only come from the registry.
    TheSession() = StoreSession();
    EXPECT_EQ(LoadCredentials(session().account), 1) << length;
    EXPECT_EQ(session().account.customerEmail, kPilot.email);
    EXPECT_EQ(session().account.customerPassword, password);
    EXPECT_TRUE(session().account.accountKnown);
  }
}

TEST_F(SavedLoginTest, LoadCopesWithWhatTheRegistryHolds) {
  const struct {
    const char* name;
    // The e-mail is written as plain text. The password field is the stored enciphered text, or
    // absent.
    std::string email;     // "-" for absent
    std::string password;  // stored text, "-" for absent
    std::string before;    // customerPassword before the load
    int result;
    std::string loadedPassword;
  } cases[] = {
      {"odd length ignores the last digit", kPilot.email, "C58F35F9B64D29137", "", 1, "password"},
      {"not hexadecimal", kPilot.email, "C5BE43FDD9BBE5ZZ", "", -1, ""},
      {"too short a password", kPilot.email, CredentialCipher("short", CipherDirection::kEncipher), "", -1,
       ""},
      {"password absent keeps the one in memory", kPilot.email, "-", "Kept1234", 1, "Kept1234"},
      {"password absent and none in memory", kPilot.email, "-", "", -1, ""},
      {"e-mail of 255 bytes is absent", std::string(255, 'e'), "C5BE43FDD9BBE535", "", -1, ""},
      {"password longer than any saved is absent", kPilot.email, std::string(511, 'A'), "Kept1234", 1,
       "Kept1234"},
      {"short e-mail", "a@b.c", "C5BE43FDD9BBE535", "", -1, ""},
  };
  for (const auto& c : cases) {
    // Deleting the whole settings tree between cases makes an absent value really absent.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Orvell Software");
    if (c.email != "-") {
      ASSERT_EQ(WriteSetting("email", c.email), 1);
    }
    if (c.password != "-") {
      ASSERT_EQ(WriteSetting("password", c.password), 1);
    }
    TheSession() = StoreSession();
    session().account.customerPassword = c.before;
    // 1 means loaded and -1 means rejected. The e-mail and accountKnown are set only on 1.
    EXPECT_EQ(LoadCredentials(session().account), c.result) << c.name;
    EXPECT_EQ(session().account.customerPassword, c.loadedPassword) << c.name;
    EXPECT_EQ(session().account.customerEmail, c.result == 1 ? c.email : "") << c.name;
    EXPECT_EQ(session().account.accountKnown, c.result == 1) << c.name;
  }
}

TEST_F(SavedLoginTest, DeleteLeavesNothingToLoadAndAMissingKeyChangesNothing) {
  session().account.customerEmail = "memory@example.com";
  // With no settings key at all, the load returns 0 and leaves the e-mail in memory unchanged.
  // Delete still returns 1.
  EXPECT_EQ(LoadCredentials(session().account), 0);
  EXPECT_EQ(session().account.customerEmail, "memory@example.com");
  EXPECT_EQ(DeleteCredentials(), 1);

  session().account.customerPassword = "Memory123";
  ASSERT_EQ(SaveCredentials(session().account), 1);
  EXPECT_EQ(ReadStoredValue("email").text, "memory@example.com");
  EXPECT_EQ(DeleteCredentials(), 1);
  EXPECT_FALSE(ReadStoredValue("email").exists);
  EXPECT_FALSE(ReadStoredValue("password").exists);
  // The key remains with both values gone, which gives -1, unlike the 0 for a missing key.
  EXPECT_EQ(LoadCredentials(session().account), -1);
}

}  // namespace
