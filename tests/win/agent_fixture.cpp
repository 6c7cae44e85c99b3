/*
 * Runs the real main window inside the test process. SetUp resets the simulated store, deletes the
 * program's registry settings and replaces the global session. It also installs hooks that record
 * every message box (answering from a queue), record every shell open, and run scripted modal
 * dialogs. StartAgent creates the window, and Pump drains the message queue after each sent
 * command, so work the window posts to itself has finished before a test reads controls through
 * the query helpers. TearDown destroys the window, removes every hook and the settings, and checks
 * that the simulated store refused no request. TestProduct and TestCatalog turn product tables
 * into the catalog reply the simulator serves.
 */
#include "agent_fixture.h"

#include <commctrl.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "base/app_message_box.h"
#include "base/shell.h"
#include "net/reply_text.h"
#include "resource.h"
#include "sim_control.h"

// Lays the record out in the catalog's 19-column order. Fields the tests never set are empty,
// except the long description, which is built from the title, and the fixed "01" in the fifteenth
// column. Sale price is thirteenth and bundle offer nineteenth. For "Alpha Trainer" the fifth
// field is "A long description of Alpha Trainer.".
std::vector<std::string> TestProduct::Fields() const {
  return {id,      title,      price,     "",         "A long description of " + title + ".",
          summary, categories, hidden,    "",         "",
          "",      "",         salePrice, "",         "01",
          "",      supportUrl, "",        bundleOffer};
}

// Builds one record per product, in table order, and hands them to sim::CatalogReply, whose text
// StartLoggedIn scripts as the catalog reply.
std::string TestCatalog(const std::vector<TestProduct>& products) {
  std::vector<std::vector<std::string>> records;
  for (const TestProduct& product : products) records.push_back(product.Fields());
  return sim::CatalogReply(records);
}

const char kNewAccountPassword[] = "P+ss&word-0123456789";

// Needs a DialogUser, so it runs inside a scripted dialog action while the account form is open.
// Both email fields and both password fields get matching values, so the form's repeat checks
// pass.
void FillNewAccount(DialogUser& user) {
  user.Type(IDC_ACCOUNT_FIRST_NAME, "Lee");
  user.Type(IDC_ACCOUNT_LAST_NAME, "Marsh");
  user.Type(IDC_ACCOUNT_ADDRESS, "4 Dock Road");
  user.Type(IDC_ACCOUNT_CITY, "Hull");
  user.Type(IDC_ACCOUNT_STATE, "Yorks");
  user.Type(IDC_ACCOUNT_ZIP, "HU1");
  user.Type(IDC_ACCOUNT_EMAIL, "lee@example.com");
  user.Type(IDC_ACCOUNT_REPEAT_EMAIL, "lee@example.com");
  // Typed one more than the edit takes: the twenty-first is refused.
  user.Type(IDC_ACCOUNT_PASSWORD, std::string(kNewAccountPassword) + "X");
  user.Type(IDC_ACCOUNT_REPEAT_PASSWORD, std::string(kNewAccountPassword) + "X");
  user.Type(IDC_ACCOUNT_USER_NAME, "leem");
  // CB_SETCURSEL raises no CBN_SELCHANGE, so the form sees the country only when it reads the
  // combo's selection.
  SendMessageA(user.Item(IDC_ACCOUNT_COUNTRY), CB_SETCURSEL, 61, 0);
  user.SetChecked(IDC_ACCOUNT_AGREE, true);
}

void AgentTest::SetUp() {
  // Runs first so scripts and logged requests from an earlier test cannot carry over into this
  // one.
  sim::Reset();
  // Removes settings an earlier test stored, such as an email and password, so the agent starts
  // logged out unless the test writes them again.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Orvell Software");
  // A default-constructed session replaces whatever state the last test left in the global that
  // session() returns.
  TheSession() = StoreSession();
  // Records each box and answers with the front of answers, one entry per box, or IDOK once the
  // queue is empty. With answers = {IDNO}, the first box gets IDNO and any later box gets IDOK.
  SetMessageBoxHook([this](HWND owner, const std::string& text, const std::string& caption, UINT style) {
    messages.push_back({owner, text, caption, style});
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  });
  // Records the target and reports success, so nothing is actually launched.
  SetShellOpenHook([this](HWND, const std::string& target) {
    opened.push_back(target);
    return true;
  });
  // Drops queued actions and records of shown dialogs before the hook goes in.
  dialogs.Clear();
  dialogs.Install();
}

void AgentTest::TearDown() {
  // Destroys the window before the hooks are removed, then pumps, so boxes or dialogs raised while
  // it is torn down are still captured and not shown for real.
  if (window) DestroyWindow(window);
  Pump();
  SetMessageBoxHook(nullptr);
  SetShellOpenHook(nullptr);
  SetModalDialogHook(nullptr);
  SetFolderBrowserHook(nullptr);
  // Deleted again so that settings this test wrote do not survive the run.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Orvell Software");
  // Every request went where the store takes it: form actions over HTTPS POST,
  // the notice and pictures over plain HTTP GET.
  EXPECT_EQ(sim::RefusedRequests(), "");
}

void AgentTest::StartAgent() {
  // If the assertion fails, it returns from StartAgent only, and window stays null; pumping then
  // lets anything the window posted while it was created run.
  window = CreateMainWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(window, nullptr);
  Pump();
}

void AgentTest::Pump() {
  MSG message;
  // Drains only what is already queued and never blocks.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // WM_QUIT is recorded and swallowed instead of ending the loop, so a test can see that the
      // program asked to quit and still pump afterwards.
      quitPosted = true;
      continue;
    }
    // Keyboard navigation that the main window handles dialog-style (Tab, arrow keys) is consumed
    // here and not dispatched a second time.
    if (window && IsDialogMessageA(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void AgentTest::Command(int id, int code) {
  // Sent synchronously, with the control's own handle as lParam, as a real notification carries
  // it. code defaults to 0, which is BN_CLICKED. The pump afterwards runs any follow-up the
  // handler posted.
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
  Pump();
}

// Matches entry text exactly. Setting the selection raises no notification, so CBN_SELCHANGE is
// sent by hand through Command. If no entry matches, the failure is recorded and the test goes on.
void AgentTest::ChooseCategory(const std::string& entry) {
  const std::vector<std::string> entries = ComboEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] != entry) continue;
    SendDlgItemMessageA(window, IDC_CATEGORY_FILTER, CB_SETCURSEL, i, 0);
    Command(IDC_CATEGORY_FILTER, CBN_SELCHANGE);
    return;
  }
  ADD_FAILURE() << "no category entry " << entry;
}

std::string AgentTest::ControlText(int id) const {
  char text[4096] = {};
  // Texts of 4096 characters or more are cut at 4095.
  GetDlgItemTextA(window, id, text, sizeof text);
  return text;
}

bool AgentTest::Enabled(int id) const { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }

bool AgentTest::Visible(int id) const {
  // Tests the control's own WS_VISIBLE bit, not IsWindowVisible, so a control counts as visible
  // even while its parent is hidden.
  return (GetWindowLongA(GetDlgItem(window, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

std::vector<std::vector<std::string>> AgentTest::ListRows() const {
  // Column 0 holds the title and column 2 the price as shown, for example "$14.99".
  return ListViewRows(GetDlgItem(window, IDC_PRODUCT_LIST), 3);
}

// Returns rows in item order. Each cell goes through a 512-byte buffer, so longer texts are cut;
// an empty list gives no rows.
std::vector<std::vector<std::string>> ListViewRows(HWND list, int columns) {
  std::vector<std::vector<std::string>> rows;
  const int count = ListView_GetItemCount(list);
  for (int item = 0; item < count; ++item) {
    std::vector<std::string> row;
    for (int column = 0; column < columns; ++column) {
      char text[512] = {};
      ListView_GetItemText(list, item, column, text, sizeof text);
      row.push_back(text);
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> AgentTest::ComboEntries(int id) const {
  const HWND combo = GetDlgItem(window, id);
  std::vector<std::string> entries;
  // Entries come back in combo order; a combo with no entries gives an empty vector.
  const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[512] = {};
    SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

int AgentTest::SelectedRow() const {
  // Searching from -1 returns the first selected row, or -1 when nothing is selected.
  return ListView_GetNextItem(GetDlgItem(window, IDC_PRODUCT_LIST), -1, LVNI_SELECTED);
}

std::vector<std::string> AgentTest::MessageTexts() const {
  std::vector<std::string> texts;
  for (const ShownMessage& message : messages) texts.push_back(message.text);
  return texts;
}

void AgentTest::ExpectPanelShowsFirstRow(const std::string& context) {
  const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
  // The ASSERT_ macros leave only this function, and context labels every failure with the step
  // that called it.
  ASSERT_GT(ListView_GetItemCount(list), 0) << context;
  EXPECT_EQ(ListView_GetSelectedCount(list), 1u) << context;
  EXPECT_EQ(SelectedRow(), 0) << context;
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 0) << context;
  EXPECT_EQ(GetFocus(), list) << context;
  std::string title = ListRows()[0][0];
  // The list marks some titles with a leading "* " that the panel title lacks, so it is stripped
  // before comparing: "* Alpha" is compared as "Alpha".
  if (title.rfind("* ", 0) == 0) title.erase(0, 2);
  EXPECT_EQ(ControlText(IDC_PRODUCT_TITLE), title) << context;
  // shownListItem 0 shows the panel was drawn for row 0. selectedProduct indexes catalog.products
  // and is range-checked before that product's title is read.
  EXPECT_EQ(session().catalog.shownListItem, 0) << context;
  const int index = session().catalog.selectedProduct;
  ASSERT_GE(index, 0) << context;
  ASSERT_LT(static_cast<std::size_t>(index), session().catalog.products.size()) << context;
  EXPECT_EQ(FieldText(session().catalog.products[static_cast<std::size_t>(index)].title), title) << context;
}
