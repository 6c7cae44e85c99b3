// The main window against storesim: startup, catalog, list and filter.
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <functional>
#include <thread>

#include "account/account.h"
#include "account/account_dialog.h"
#include "agent_fixture.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "base/settings.h"
#include "cart/coupon.h"
#include "net/reply_text.h"
#include "net/server_request.h"
#include "resource.h"
#include "sim_control.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// The path under which the simulated store logs and answers catalog requests; tests script a reply
// for it before StartAgent, and the agent sends its catalog request there at start.
const char kCatalogPath[] = "/v7udizaduv1.asp";
// The no-login message that the first test expects at start, compared character for character
// against the message box text.
const char kNoLogin[] =
    "We could not log you into your Kestrum account. Please select the Login option in the main "
    "screen.";

// A small catalog that shows every listing rule.
std::vector<TestProduct> MixedCatalog() {
  // Each record is id, title, price, categories, then optionally a hidden flag and a sale price.
  // The later tests rely on these rules: "free" and "legacy" records stay unlisted, "Yes" hides a
  // record, the sale price replaces the list price, and only the first of several categories
  // counts.
  return {
      {"cessna", "Cessna 172 Trainer", "29.95", "Aircraft,Trainers"},
      {"harbor", "Harbor Pilot", "19.95", "Ships", "No", "14.95"},
      {"beta1", "Alpine Rail Beta", "beta", "Trains"},
      {"gift", "Free Livery Pack", "free", "Aircraft"},
      {"oldie", "Classic Airliner", "legacy", "Aircraft"},
      {"secret", "Unreleased Jet", "49.95", "Aircraft", "Yes"},
      {"tug", "Tugboat Deluxe", "9.95", "Ships,Aircraft"},
      {"blank", "Scenery Without Category", "5.00", ""},
  };
}

// Adds nothing to AgentTest; the tests use its members window, messages, quitPosted, opened and
// answers directly.
class MainWindowTest : public AgentTest {};

TEST_F(MainWindowTest, StartsWithTitleCatalogRequestAndNoLoginMessage) {
  StartAgent();
  EXPECT_FALSE(quitPosted);

  char title[256] = {};
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Kestrum QS-Agent for Calder Simulation Studios (Version 2.0.2.9");

  // Exactly one catalog request is expected, so a second fetch or a retry during start fails this
  // test.
  const std::vector<LoggedRequest> requests = sim::Log(kCatalogPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "action=catalog&vendorid=calder&version=2.11&qs=2&channel=0&productid=");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].Header("User-Agent"), "Kestrum 3/0");

  // With no stored credentials, the no-login error is the only message box at start, and the main
  // window owns it.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, kNoLogin);
  EXPECT_EQ(messages[0].caption, "Error");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(messages[0].owner, window);
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "You are not logged in.");
  EXPECT_TRUE(Enabled(IDC_LOGIN));
  // Each of these needs a logged-in customer, so none is enabled before login.
  for (const int id : {IDC_LOGOUT, IDC_EDIT_ACCOUNT, IDC_APPLY_COUPON, IDC_ADD_TO_CART})
    EXPECT_FALSE(Enabled(id)) << id;
}

// Opening a file with the shell may load shell extensions, which need COM
// on the calling thread: the window thread holds a single-threaded
// apartment for its life, so another model is refused there. (Wine's input
// method support enters one on any thread with a window, but gives it up to
// the program's own first call.)
TEST_F(MainWindowTest, TheWindowThreadHoldsASingleThreadedApartment) {
  StartAgent();
  // On a thread that already holds a single-threaded apartment, asking for the multithreaded model
  // returns RPC_E_CHANGED_MODE. If the call succeeds instead, CoUninitialize balances it so the
  // thread does not stay in the wrong apartment.
  const HRESULT multiThreaded = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(multiThreaded)) CoUninitialize();
  EXPECT_EQ(multiThreaded, RPC_E_CHANGED_MODE);
  APTTYPE type = APTTYPE_CURRENT;
  APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
  // A second check that does not depend on the refusal above: the apartment must be
  // single-threaded, either the main one or another.
  ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
  EXPECT_TRUE(type == APTTYPE_MAINSTA || type == APTTYPE_STA) << type;
}

TEST_F(MainWindowTest, DemoCatalogFillsTheListAndTheFilter) {
  StartAgent();
  // Nothing is scripted here, so the demo catalog answers. It has at least 12 products, but only
  // at least 8 rows are required because some products are not listed.
  EXPECT_GE(session().catalog.productCount, 12);
  const Rows rows = ListRows();
  EXPECT_GE(rows.size(), 8u);
  for (const auto& row : rows) {
    EXPECT_FALSE(row[0].empty());
    // rfind with start 0 tests for a "$" prefix, so every price cell is either "Beta" or a dollar
    // amount.
    EXPECT_TRUE(row[2] == "Beta" || row[2].rfind("$", 0) == 0) << row[2];
  }
  const Texts entries = ComboEntries();
  ASSERT_GE(entries.size(), 5u);
  // The first three filter entries are fixed and entry 0, "All Categories", starts out selected.
  EXPECT_EQ(Texts(entries.begin(), entries.begin() + 3), (Texts{"All Categories", "My Library", "------"}));
  EXPECT_EQ(SendDlgItemMessageA(window, IDC_CATEGORY_FILTER, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(MainWindowTest, ListShowsWhatNobodyLoggedInCanBuy) {
  sim::Script(kCatalogPath, "catalog", TestCatalog(MixedCatalog()));
  StartAgent();
  // productCount and products hold all eight records, including the three the list leaves out.
  EXPECT_EQ(session().catalog.productCount, 8);
  EXPECT_EQ(session().catalog.products.size(), 8u);
  // Worked case: "gift" (free), "oldie" (legacy) and "secret" (hidden "Yes") are dropped, which
  // leaves 5 of 8. Harbor shows the 14.95 sale price instead of 19.95. Tugboat's "Ships,Aircraft"
  // shows only "Ships", and the record with no category shows an empty cell.
  EXPECT_EQ(ListRows(), (Rows{{"Cessna 172 Trainer", "Aircraft", "$29.95"},
                              {"Harbor Pilot", "Ships", "$14.95"},
                              {"Alpine Rail Beta", "Trains", "Beta"},
                              {"Tugboat Deluxe", "Ships", "$9.95"},
                              {"Scenery Without Category", "", "$5.00"}}));
  // Categories appear once each, in record order, after the three fixed entries. The empty
  // category of the last record gets an entry of its own, and "Trainers" gets none because it is
  // never a first category.
  EXPECT_EQ(ComboEntries(),
            (Texts{"All Categories", "My Library", "------", "Aircraft", "Ships", "Trains", ""}));
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_EQ(GetFocus(), GetDlgItem(window, IDC_PRODUCT_LIST));
}

// Filtering matches the first category only. Aircraft therefore lists Cessna but not Tugboat,
// whose Aircraft comes second.
TEST_F(MainWindowTest, CategoryFilterShowsOneCategoryAndKeepsEachEntryOnce) {
  sim::Script(kCatalogPath, "catalog", TestCatalog(MixedCatalog()));
  StartAgent();
  const struct {
    const char* entry;
    Texts titles;
  } cases[] = {
      {"Ships", {"Harbor Pilot", "Tugboat Deluxe"}},
      {"Aircraft", {"Cessna 172 Trainer"}},
      {"------", {}},
      {"My Library", {}},
      {"All Categories",
       {"Cessna 172 Trainer", "Harbor Pilot", "Alpine Rail Beta", "Tugboat Deluxe",
        "Scenery Without Category"}},
  };
  // The cases run in order on one window, so each choice starts from the list the previous case
  // left.
  for (const auto& c : cases) {
    ChooseCategory(c.entry);
    Texts titles;
    for (const auto& row : ListRows()) titles.push_back(row[0]);
    EXPECT_EQ(titles, c.titles) << c.entry;
    // The combo must be identical after every choice, which shows that refilling the list does not
    // append categories again.
    EXPECT_EQ(ComboEntries(),
              (Texts{"All Categories", "My Library", "------", "Aircraft", "Ships", "Trains", ""}))
        << c.entry;
    // A selection is only expected when the fill produced rows; the separator and My Library yield
    // none here.
    if (!c.titles.empty()) {
      EXPECT_EQ(SelectedRow(), 0) << c.entry;
    }
  }
}

// The cart and coupons write through selectedProduct: after every fill it
// names the product the panel shows.
TEST_F(MainWindowTest, EveryFillShowsItsFirstRowAndSelectsNoOther) {
  sim::Script(kCatalogPath, "catalog", TestCatalog(MixedCatalog()));
  StartAgent();
  ExpectPanelShowsFirstRow("start");
  // The walk ends on "Ships", so Harbor Pilot is the panel product that the separator case below
  // must leave unchanged.
  for (const char* entry : {"Ships", "Trains", "Aircraft", "All Categories", "Ships"}) {
    ChooseCategory(entry);
    ExpectPanelShowsFirstRow(entry);
  }
  // A fill without rows leaves the panel and its product as they were.
  ChooseCategory("------");
  EXPECT_EQ(ControlText(IDC_PRODUCT_TITLE), "Harbor Pilot");
  // selectedProduct indexes products. The assertion keeps a negative value from wrapping in the
  // size_t cast and indexing out of range.
  ASSERT_GE(session().catalog.selectedProduct, 0);
  EXPECT_EQ(
      FieldText(
          session().catalog.products[static_cast<std::size_t>(session().catalog.selectedProduct)].title),
      "Harbor Pilot");
}

// An "err:version" reply or an HTML page instead of a catalog ends the program. The second of the
// two message boxes carries the matching caption, and no catalog rows remain.
TEST_F(MainWindowTest, RefusedVersionAndWebPageEndTheProgramAfterTheirMessage) {
  const struct {
    std::string reply;
    std::string caption;
  } cases[] = {
      {"err:version", "New Version Required"},
      {"<!DOCTYPE html><html><body>Maintenance</body></html>", "No Products Available"},
  };
  for (const auto& c : cases) {
    // SetUp and TearDown run by hand around each case, in addition to the test framework's own
    // calls. The loop also clears window, messages and quitPosted, so each case checks only its
    // own start.
    SetUp();
    sim::Script(kCatalogPath, "catalog", c.reply);
    StartAgent();
    EXPECT_TRUE(quitPosted) << c.caption;
    ASSERT_EQ(messages.size(), 2u) << c.caption;
    EXPECT_EQ(messages[1].caption, c.caption);
    EXPECT_EQ(messages[1].owner, window);
    EXPECT_EQ(messages[1].style, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_TRUE(session().catalog.catalogRows.empty());
    TearDown();
    window = nullptr;
    messages.clear();
    quitPosted = false;
  }
}

TEST_F(MainWindowTest, EmptyOrFailedCatalogDisablesBuying) {
  // None of these replies is a usable catalog: nothing, an error text, a header without records,
  // one NUL byte, or a run of one control byte 10010 long. Unlike the refusals above, none of them
  // quits.
  const std::string replies[] = {"", "Error:1", "calder header only", std::string(1, '\0'),
                                 std::string(2000 * 5 + 10, '\x02')};
  for (const std::string& reply : replies) {
    SetUp();
    sim::Script(kCatalogPath, "catalog", reply);
    StartAgent();
    EXPECT_FALSE(quitPosted);
    EXPECT_TRUE(ListRows().empty());
    for (const int id : {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT})
      EXPECT_FALSE(Enabled(id)) << id << " reply size " << reply.size();
    EXPECT_FALSE(Visible(IDC_BUNDLE_PRICING));
    // With no records, only the three fixed entries remain in the filter.
    EXPECT_EQ(ComboEntries(), (Texts{"All Categories", "My Library", "------"}));
    TearDown();
    window = nullptr;
    messages.clear();
  }
}

TEST_F(MainWindowTest, DroppedCatalogConnectionStartsWithAnEmptyList) {
  // The store drops the connection. One logged request shows that start does not retry, and the
  // window still opens with an empty list.
  sim::Drop(kCatalogPath, "catalog");
  StartAgent();
  EXPECT_EQ(sim::Log(kCatalogPath).size(), 1u);
  EXPECT_FALSE(quitPosted);
  EXPECT_TRUE(ListRows().empty());
  EXPECT_FALSE(Enabled(IDC_ADD_TO_CART));
}

TEST_F(MainWindowTest, OverlongFieldsAreCutAndShortRecordsLeaveFieldsEmpty) {
  const std::string longTitle(300, 'T');
  std::string reply = sim::CatalogReply(
      {{"only-an-id"}, {std::string(50, 'i'), longTitle, "1.00", "", "", "", std::string(400, 'C'), "No"}});
  // Each appended piece is one more field, 40 of them, past the second record's eight fields.
  for (int i = 0; i < 40; ++i)
    reply +=
        "\x01"
        "extra";
  sim::Script(kCatalogPath, "catalog", reply);
  StartAgent();
  // Both records are counted, but only the second reaches the list, as the row check below shows.
  ASSERT_EQ(session().catalog.productCount, 2);
  EXPECT_STREQ(session().catalog.catalogRows[0].productId, "only-an-id");
  EXPECT_STREQ(session().catalog.catalogRows[0].hidden, "");
  // Worked cuts: the 300-character title keeps 100 characters, the 50-character id keeps 16, and
  // the 400-character category shows as 49 characters in the list.
  EXPECT_EQ(std::string(session().catalog.products[1].title), longTitle.substr(0, 100));
  EXPECT_EQ(std::string(session().catalog.products[1].productId), std::string(16, 'i'));
  // The 40 extra fields fill the sale price; it is no price, so the list
  // shows the list price.
  EXPECT_STREQ(session().catalog.products[1].salePrice, "extra");
  EXPECT_EQ(ListRows(), (Rows{{longTitle.substr(0, 100), std::string(49, 'C'), "$1.00"}}));
}

// IDCANCEL is what a dialog sends for Escape; the Exit button and Escape must both post a quit.
TEST_F(MainWindowTest, ExitAndEscapeQuit) {
  for (const int id : {IDC_EXIT, IDCANCEL}) {
    StartAgent();
    // quitPosted is cleared after start so only the command under test can set it.
    quitPosted = false;
    Command(id);
    EXPECT_TRUE(quitPosted) << id;
    DestroyWindow(window);
    window = nullptr;
  }
}

// Set when the loop below had to be ended from outside.
bool loopStopped = false;

// Unlike the test above, the key travels through the real message loop from whichever control has
// the focus.
TEST_F(MainWindowTest, EscapeKeyQuitsThroughTheMessageLoop) {
  for (const int focused : {IDC_PRODUCT_LIST, IDC_CATEGORY_FILTER, IDC_LOGIN}) {
    StartAgent();
    ShowWindow(window, SW_SHOW);
    SetFocus(GetDlgItem(window, focused));
    ASSERT_EQ(GetFocus(), GetDlgItem(window, focused));
    // The key as the keyboard sends it, to the control with the focus.
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(GetFocus(), WM_KEYUP, VK_ESCAPE, 0xC0010001);
    loopStopped = false;
    // The timer callback must be a plain function pointer, so the lambda captures nothing and
    // signals through the global loopStopped. After 5 seconds it ends a loop the key failed to
    // end, using exit code 1.
    const UINT_PTR stop = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) {
      loopStopped = true;
      PostQuitMessage(1);
    });
    // Code 0 comes from the window's own quit, which tells it apart from the timer's 1.
    EXPECT_EQ(RunMessageLoop(), 0);
    KillTimer(nullptr, stop);
    EXPECT_FALSE(loopStopped) << focused;
    DestroyWindow(window);
    window = nullptr;
    // A fresh session keeps the next focused control's run free of this one's state.
    TheSession() = StoreSession();
  }
}

TEST_F(MainWindowTest, ProductSupportOpensTheProductAddressThroughTheShell) {
  StartAgent();
  // The address is set after start, so the command reads the session at click time rather than a
  // value copied at startup.
  session().page.productSupportUrl = "https://support.example/cessna";
  Command(IDC_PRODUCT_SUPPORT);
  EXPECT_EQ(opened, Texts{"https://support.example/cessna"});
}

// Only http and https open, in any letter case. Paths, network shares, file: and mailto: addresses
// open nothing and show no message box either.
TEST_F(MainWindowTest, ProductSupportOpensOnlyWebPages) {
  StartAgent();
  const struct {
    const char* address;
    bool opened;
  } cases[] = {
      {"http://support.example/", true},
      {"HTTPS://support.example/", true},
      {"", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"\\\\server\\share\\setup.exe", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"mailto:help@support.example", false},
  };
  for (const auto& c : cases) {
    opened.clear();
    messages.clear();
    session().page.productSupportUrl = c.address;
    Command(IDC_PRODUCT_SUPPORT);
    EXPECT_EQ(opened, c.opened ? Texts{c.address} : Texts{}) << c.address;
    EXPECT_TRUE(messages.empty()) << c.address;
  }
}

TEST_F(MainWindowTest, DownloadFolderComesFromTheSettingOrTheRoamingFolder) {
  StartAgent();
  char roaming[MAX_PATH] = {};
  // The expected default is the roaming application-data folder.
  SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming);
  EXPECT_EQ(session().downloads.downloadFolder, roaming);
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS)
      << "a start that writes nothing creates no settings key";
  DestroyWindow(window);
  window = nullptr;

  // "D:\\" plus 251 characters is 254 characters, a length that is stored and read back whole at
  // the next start.
  const std::string folder = "D:\\" + std::string(251, 'f');
  ASSERT_EQ(WriteSetting("FolderPath", folder), 1);
  // The session is reset so the second start reads the setting afresh.
  TheSession() = StoreSession();
  StartAgent();
  EXPECT_EQ(session().downloads.downloadFolder, folder);
}

TEST_F(MainWindowTest, FolderChangeAsksStoresAndQuits) {
  StartAgent();
  const std::string oldFolder = session().downloads.downloadFolder;
  std::string chosen;
  // The hook returns chosen by reference, so each step below changes the folder the browser
  // "picks" without installing a new hook.
  SetFolderBrowserHook([&chosen](HWND) { return chosen; });

  // answers is consumed in order, one per message box. IDNO declines the change, so nothing is
  // stored and the program keeps running.
  answers = {IDNO};
  chosen = "C:\\Downloads";
  Command(IDC_SELECT_FOLDER);
  EXPECT_FALSE(quitPosted);
  std::string stored;
  EXPECT_EQ(ReadSetting("FolderPath", stored), 0);

  answers = {IDYES};
  // An empty choice after IDYES neither stores nor quits.
  chosen = "";
  Command(IDC_SELECT_FOLDER);
  EXPECT_FALSE(quitPosted);

  // A path the next start could not read back is refused, not reported as set.
  messages.clear();
  answers = {IDYES, IDOK};
  // 3 + 256 = 259 characters: refused with its own message box, and the setting stays unwritten.
  chosen = "C:\\" + std::string(256, 'p');  // 259 characters
  Command(IDC_SELECT_FOLDER);
  EXPECT_FALSE(quitPosted);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].caption, "Folder Path Too Long");
  EXPECT_EQ(ReadSetting("FolderPath", stored), 0);

  messages.clear();
  answers = {IDYES, IDOK};
  // 3 + 251 = 254 characters: a yes/no question, then an OK notice, the setting is stored and the
  // program quits.
  chosen = "C:\\" + std::string(251, 'p');  // 254 characters
  Command(IDC_SELECT_FOLDER);
  EXPECT_TRUE(quitPosted);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].caption, "Change Folder Path");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(messages[1].caption, "Folder Successfully Set");
  EXPECT_EQ(messages[1].style, static_cast<UINT>(MB_OK));
  EXPECT_EQ(ReadSetting("FolderPath", stored), 1);
  EXPECT_EQ(stored, chosen);
  EXPECT_EQ(session().downloads.downloadFolder, oldFolder) << "the change takes effect at the next start";
}

TEST_F(MainWindowTest, DialogTemplateHoldsItsControlsInTabOrder) {
  StartAgent();
  // Children are enumerated in z-order, which for a dialog is its creation and tab order, so this
  // list pins the template's order.
  const int expected[] = {1115, 1116, 1117, 1119, 1120, 1121, 1122, 1123, 1124, 1125, 1126,
                          1127, 1128, 1129, 1130, 1131, 1132, 1135, 1136, 1137, 1138, 1139,
                          1140, 1110, 1142, 1144, 1141, 1118, 1150, 1151, 1152, 1153, 1154};
  std::vector<int> ids;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    ids.push_back(GetDlgCtrlID(child));
  EXPECT_EQ(ids, std::vector<int>(std::begin(expected), std::end(expected)));
  EXPECT_FALSE(Visible(IDC_READ_MORE));
  EXPECT_FALSE(Visible(IDC_FILE_SELECTOR_STATUS));
  // Texts from the store show an "&" as it stands ("Welcome Ann & Bo").
  for (const int id : {IDC_LOGIN_STATUS, IDC_PRODUCT_TITLE, IDC_PRODUCT_INFO, IDC_FILE_STATUS, IDC_SALE_TEXT})
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(window, id), GWL_STYLE) & SS_NOPREFIX) << id;
  char className[64] = {};
  GetClassNameA(GetDlgItem(window, IDC_ORDER_INFO), className, sizeof className);
  EXPECT_STREQ(className, "SysLink");
  RECT list;
  GetWindowRect(GetDlgItem(window, IDC_PRODUCT_LIST), &list);
  // Only the width is compared: 321 dialog units, mapped to pixels with the window's own font,
  // must equal the list's pixel width.
  RECT units = {6, 50, 6 + 321, 50 + 286};
  MapDialogRect(window, &units);
  EXPECT_EQ(list.right - list.left, units.right - units.left);
}

// Watches the cursor from a thread of its own while the window thread waits
// for the store: from when the request reaches storesim until it stops.
class CursorWatch {
 public:
  // thread_ is the last member, so the strings and flags exist before Watch starts running on the
  // new thread.
  CursorWatch(std::string path, std::string action)
      : path_(std::move(path)), action_(std::move(action)), thread_([this] { Watch(); }) {}
  // Stopping in the destructor joins the thread even when an assertion leaves the test early;
  // destroying a joinable std::thread would call std::terminate.
  ~CursorWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool sawRequest() const { return sawRequest_; }
  bool sawWaitCursor() const { return sawWait_; }
  bool sawOtherCursor() const { return sawOther_; }

 private:
  // The loop polls every 20 ms. It first waits until the log shows a matching request (an empty
  // action matches any), then samples the cursor on every pass until Stop.
  void Watch() {
    const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    while (!stop_) {
      if (!sawRequest_) {
        for (const LoggedRequest& request : sim::Log(path_))
          if (action_.empty() || request.body.find("action=" + action_) != std::string::npos)
            sawRequest_ = true;
      } else {
        CURSORINFO info = {};
        info.cbSize = sizeof info;
        // Each sample sets exactly one flag, so sawOther alone does not fail the wait check.
        if (GetCursorInfo(&info)) (info.hCursor == wait ? sawWait_ : sawOther_) = true;
      }
      Sleep(20);
    }
  }

  std::string path_;
  std::string action_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> sawRequest_{false};
  std::atomic<bool> sawWait_{false};
  std::atomic<bool> sawOther_{false};
  std::thread thread_;
};

// The exchange's time-out, shortened for one test.
struct ShortExchangeTimeout {
  // The destructor passes 0 when the scope ends, including on an early assertion exit, so later
  // code does not run with the shortened time-out.
  explicit ShortExchangeTimeout(unsigned long milliseconds) { SetStoreExchangeTimeout(milliseconds); }
  ~ShortExchangeTimeout() { SetStoreExchangeTimeout(0); }
};

class WaitCursorTest : public AgentTest {};

// A store exchange freezes the window until the store answers: all that
// time the cursor is the wait cursor, and afterwards it is not.
TEST_F(WaitCursorTest, StoreExchangeOnTheWindowThreadShowsTheWaitCursor) {
  // Credentials are set before start so StartAgent logs in; the assertion below depends on it.
  session().account.customerEmail = "pilot@example.com";
  session().account.customerPassword = "Tailwind88";
  StartAgent();
  ASSERT_TRUE(session().account.loggedIn);
  // The frozen window is in front and the mouse rests on it.
  ShowWindow(window, SW_SHOW);
  // The cursor shape only shows where the mouse rests, so the window is brought to the front,
  // pumped, and the cursor is centred on it.
  SetForegroundWindow(window);
  Pump();
  RECT rect;
  GetWindowRect(window, &rect);
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  StoreSession& s = session();
  const struct {
    const char* name;
    const char* path;
    const char* action;
    std::function<void()> run;
  } cases[] = {
      {"login", "/v7udizaduv1.asp", "getpurchases", [&] { RequestPurchases(s.vendor, s.account); }},
      {"reload", "/v7udizaduv1.asp", "catalog", [&] { RefreshStore(s); }},
      {"coupon lookup", "/k7coupon1.asp", "",
       [&] { LookUpUpgradeCoupon(window, s.vendor, s.account, s.catalog, s.page.selected); }},
      {"account request", "/k7account.asp", "view",
       [&] { OpenAccountDialog(s.window.instance, window, s.vendor, s.account); }},
  };
  // Each hung exchange blocks the window thread until this 1500 ms time-out, which gives the watch
  // time for several samples.
  const ShortExchangeTimeout timeout(1500);
  for (const auto& c : cases) {
    sim::Reset();
    // The reset comes before the watch is made, because the watch counts any logged request on the
    // path as this case's.
    sim::Hang(c.path, c.action);
    CursorWatch watch(c.path, c.action);
    c.run();
    // Stop joins the thread so the flags read below are final.
    watch.Stop();
    EXPECT_TRUE(watch.sawRequest()) << c.name;
    EXPECT_TRUE(watch.sawWaitCursor()) << c.name;
    CURSORINFO after = {};
    after.cbSize = sizeof after;
    ASSERT_TRUE(GetCursorInfo(&after));
    // Once the exchange returns, the cursor must be restored, not left as the wait cursor.
    EXPECT_NE(after.hCursor, LoadCursorA(nullptr, IDC_WAIT)) << c.name;
  }
}

}  // namespace
