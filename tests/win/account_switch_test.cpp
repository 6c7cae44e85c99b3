// What belongs to one customer account stays with it: another account that
// logs in without a Logout starts with nothing of the previous one, an account
// dialog works only for the account it loaded, and the Login dialog, also one
// opened inside another, shows the window as logged out.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "account/account.h"
#include "account/credential_cipher.h"
#include "agent_fixture.h"
#include "app/startup.h"
#include "base/settings.h"
#include "cart/cart.h"
#include "resource.h"
#include "sim_control.h"
#include "text_fit.h"

namespace {

using Texts = std::vector<std::string>;
using Templates = std::vector<int>;

const char kStorePath[] = "/v7udizaduv1.asp";
const char kAccountPath[] = "/k7account.asp";
const char kPurchasePath[] = "/cgi-bin/k7process1.asp";

struct DemoAccount {
  const char* email;
  const char* password;
};
const DemoAccount kPilot = {"pilot@example.com", "Tailwind88"};           // verified, owns products
const DemoAccount kUnverified = {"unverified@example.com", "Pending55"};  // Casey, not verified

class AccountSwitchTest : public AgentTest {
 protected:
  // Pilot logged in (saved login), with one product pilot does not own in the cart.
  void StartAsPilotWithACart() {
    ASSERT_EQ(WriteSetting("email", kPilot.email), 1);
    ASSERT_EQ(WriteSetting("password", CredentialCipher(kPilot.password, CipherDirection::kEncipher)), 1);
    StartAgent();
    ASSERT_TRUE(session().account.loggedIn);
    ASSERT_TRUE(session().account.accountVerified);
    ASSERT_EQ(AddToCart(session().vendor, session().account, session().catalog, session().cartContents,
                        "sc-tessalybay", "Tessaly Bay Airfields & Fjords", "19.95", "", "02", ""),
              1);
    RefreshCartButtons(window, session().vendor, session().cartContents, session().page.selected);
    ASSERT_EQ(ControlText(IDC_CHECKOUT), "Checkout (1) Items");
    messages.clear();
  }

  DialogActions LoginAs(const DemoAccount& account) {
    return [account](DialogUser& user) {
      user.SetText(IDC_LOGIN_EMAIL, account.email);
      user.SetText(IDC_LOGIN_PASSWORD, account.password);
      user.SetChecked(IDC_STAY_LOGGED_IN, false);
      user.Click(IDC_LOGIN_SUBMIT);
    };
  }

  // The store refuses pilot's login at the next reload, as after a password
  // changed elsewhere; the Login dialog that follows runs these actions.
  void RefusedReload(DialogActions login) {
    sim::Script(kStorePath, "getpurchases", "Error:1");
    dialogs.Answer(IDD_LOGIN, std::move(login));
    RefreshStore(session());
  }

  // Nothing of pilot's account is left: cart, taxes, verification, purchases.
  void ExpectNothingOfPilot(const std::string& context) {
    const AccountState& account = session().account;
    EXPECT_EQ(CartCount(session().vendor, session().cartContents), 0) << context;
    EXPECT_FALSE(session().cartContents.cartHasItems) << context;
    EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items") << context;
    EXPECT_FALSE(account.accountVerified) << context;
    EXPECT_NE(account.customerFirstName, "Robin") << context;
    for (std::size_t i = 1; i < account.purchases.size(); ++i)
      EXPECT_EQ(account.purchases[i].find("at4-tundra"), std::string::npos) << context;
    for (const auto& row : ListRows()) EXPECT_NE(row[0], "* AT-4 Tundra Bush Trainer") << context;
  }

  static Texts AccountBodies(const std::string& action) {
    Texts bodies;
    for (const LoggedRequest& request : sim::Log(kAccountPath))
      if (request.body.rfind("action=" + action, 0) == 0) bodies.push_back(request.body);
    return bodies;
  }
};

TEST_F(AccountSwitchTest, AnotherAccountLoggingInAfterARefusedReloadStartsAfresh) {
  StartAsPilotWithACart();
  RefusedReload(LoginAs(kUnverified));
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Casey");
  EXPECT_EQ(session().account.customerFirstName, "Casey");
  ExpectNothingOfPilot("after Casey's login");
}

// The same account logging in again keeps its cart.
TEST_F(AccountSwitchTest, TheSameAccountLoggingInAgainKeepsItsCart) {
  StartAsPilotWithACart();
  RefusedReload(LoginAs({"PILOT@example.com", kPilot.password}));
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Robin");
  EXPECT_EQ(CartCount(session().vendor, session().cartContents), 1);
  EXPECT_TRUE(session().account.accountVerified);
}

TEST_F(AccountSwitchTest, AnotherAccountLoggingInInsideCheckoutEmptiesTheCartAndBuysNothing) {
  StartAsPilotWithACart();
  RefusedReload([](DialogUser& user) { user.Click(IDCANCEL); });
  ASSERT_EQ(CartCount(session().vendor, session().cartContents), 1);
  dialogs.Clear();
  messages.clear();
  dialogs.Answer(IDD_CART, [](DialogUser& user) { user.Click(IDC_CART_PROCEED); });
  dialogs.Answer(IDD_LOGIN, LoginAs(kUnverified));
  Command(IDC_CHECKOUT);
  EXPECT_EQ(dialogs.Templates(), (Templates{IDD_CART, IDD_LOGIN}));
  EXPECT_TRUE(sim::Log(kPurchasePath).empty());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].caption, "Cart Emptied");
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Casey");
  ExpectNothingOfPilot("after Casey's login inside checkout");
}

TEST_F(AccountSwitchTest, AnAccountCreatedFromTheLoginDialogStartsAfresh) {
  StartAsPilotWithACart();
  dialogs.Answer(IDD_ACCOUNT, [](DialogUser& user) {
    FillNewAccount(user);
    user.Click(IDC_ACCOUNT_SUBMIT);
  });
  answers = {IDNO};  // not kept on this computer
  RefusedReload([](DialogUser& user) { user.ClickLink(IDC_CREATE_ACCOUNT); });
  EXPECT_EQ(session().account.customerEmail, "lee@example.com");
  ExpectNothingOfPilot("after the new account");
}

// The Login dialog opened by checkout while another one is open: the flag
// stays set after the inner one ends, so the window still opens no third.
TEST_F(AccountSwitchTest, ALoginDialogInsideAnotherKeepsTheWindowLoggedOut) {
  StartAsPilotWithACart();
  struct Seen {
    std::string status;
    bool logout = true, editAccount = true, addToCart = true, flag = false;
  };
  Seen outer, afterInner;
  const auto look = [this](Seen& seen) {
    seen.status = ControlText(IDC_LOGIN_STATUS);
    seen.logout = Enabled(IDC_LOGOUT);
    seen.editAccount = Enabled(IDC_EDIT_ACCOUNT);
    seen.addToCart = Enabled(IDC_ADD_TO_CART);
    seen.flag = session().account.loginDialogOpen;
  };
  std::size_t dialogsAfterLogin = 0;
  RefusedReload([&](DialogUser& user) {
    look(outer);
    dialogs.Answer(IDD_CART, [](DialogUser& cart) { cart.Click(IDC_CART_PROCEED); });
    dialogs.Answer(IDD_LOGIN, [](DialogUser& inner) { inner.Click(IDCANCEL); });
    answers = {IDOK};
    SendMessageA(window, WM_COMMAND, IDC_CHECKOUT, 0);
    look(afterInner);
    SendMessageA(window, WM_COMMAND, IDC_LOGIN, 0);
    SendMessageA(window, WM_COMMAND, IDC_EDIT_ACCOUNT, 0);
    dialogsAfterLogin = dialogs.Shown().size();
    user.Click(IDCANCEL);
  });
  EXPECT_EQ(dialogs.Templates(), (Templates{IDD_LOGIN, IDD_CART, IDD_LOGIN}));
  EXPECT_EQ(dialogsAfterLogin, 3u) << "Login and Edit Account opened a dialog under the Login dialog";
  for (const Seen* seen : {&outer, &afterInner}) {
    const char* context = seen == &outer ? "outer dialog" : "after the inner dialog";
    EXPECT_EQ(seen->status, "You are not logged in.") << context;
    EXPECT_FALSE(seen->logout) << context;
    EXPECT_FALSE(seen->editAccount) << context;
    EXPECT_FALSE(seen->addToCart) << context;
    EXPECT_TRUE(seen->flag) << context;
  }
  EXPECT_FALSE(session().account.loginDialogOpen);
}

// The account dialog of pilot, left open while pilot logs out and another
// customer logs in: its update is refused, nothing is sent or saved.
TEST_F(AccountSwitchTest, AnAccountDialogRefusesItsUpdateAfterTheAccountChanged) {
  StartAsPilotWithACart();
  bool endedAfterSubmit = false;
  dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
    dialogs.Answer(IDD_LOGIN, LoginAs(kUnverified));
    answers = {IDYES};
    SendMessageA(window, WM_COMMAND, IDC_LOGOUT, 0);
    ASSERT_EQ(session().account.customerEmail, kUnverified.email);
    messages.clear();
    user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, kPilot.password);
    user.Type(IDC_ACCOUNT_PASSWORD, "Newpass123");
    user.Type(IDC_ACCOUNT_REPEAT_PASSWORD, "Newpass123");
    user.SetChecked(IDC_ACCOUNT_AGREE, true);
    user.Click(IDC_ACCOUNT_SUBMIT);
    endedAfterSubmit = user.Ended();
  });
  Command(IDC_EDIT_ACCOUNT);
  EXPECT_TRUE(AccountBodies("update").empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Account Changed");
  EXPECT_TRUE(endedAfterSubmit);
  EXPECT_EQ(session().account.customerEmail, kUnverified.email);
  EXPECT_EQ(session().account.customerPassword, kUnverified.password);
  EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Casey");
}

// The cart's View Account opens no second account dialog, and none without a
// known account.
TEST_F(AccountSwitchTest, TheCartsViewAccountOpensOneDialogAndOnlyForAKnownAccount) {
  StartAsPilotWithACart();
  dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
    dialogs.Answer(IDD_CART, [](DialogUser& cart) {
      cart.Click(IDC_CART_VIEW_ACCOUNT);
      cart.Click(IDC_CART_CLOSE);
    });
    SendMessageA(window, WM_COMMAND, IDC_CHECKOUT, 0);
    user.Click(IDCANCEL);
  });
  Command(IDC_EDIT_ACCOUNT);
  EXPECT_EQ(dialogs.Templates(), (Templates{IDD_ACCOUNT, IDD_CART}));

  // Pilot's login refused and the Login dialog cancelled: the cart stays, but
  // there is no account to view.
  RefusedReload([](DialogUser& user) { user.Click(IDCANCEL); });
  ASSERT_FALSE(session().account.accountKnown);
  dialogs.Clear();
  messages.clear();
  dialogs.Answer(IDD_CART, [](DialogUser& cart) {
    cart.Click(IDC_CART_VIEW_ACCOUNT);
    cart.Click(IDC_CART_CLOSE);
  });
  Command(IDC_CHECKOUT);
  EXPECT_EQ(dialogs.Templates(), Templates{IDD_CART});
  EXPECT_TRUE(AccountBodies("view").size() == 1u) << "only the first dialog loaded the account";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "No Account");
}

// What the store held after an update whose reply was lost decides what the
// agent keeps: the new details and login when the update was made, the old
// ones otherwise, and the customer is told which.
struct LostUpdateCase {
  const char* name;
  const char* newPassword;  // empty: the password stays
  bool applied;             // the store made the update before the reply was lost
  bool checkFails;          // the look at the account gets no reply either
  const char* caption;
  bool ended;
  const char* password;  // the agent's password afterwards
  const char* saved;     // the saved login's password afterwards
};

TEST_F(AccountSwitchTest, AnUpdateWhoseReplyIsLostIsCheckedInTheStore) {
  const LostUpdateCase cases[] = {
      {"made", "", true, false, "Your account was updated...", true, "Tailwind88", "Tailwind88"},
      {"made with a new password", "Crosswind99", true, false, "Your account was updated...", true,
       "Crosswind99", "Crosswind99"},
      {"not made", "", false, false, "Account Not Updated", false, "Tailwind88", "Tailwind88"},
      {"not made, new password", "Crosswind99", false, false, "Account Not Updated", false, "Tailwind88",
       "Tailwind88"},
      {"check fails", "Crosswind99", true, true, "Update Outcome Unknown", false, "Tailwind88", "Tailwind88"},
  };
  for (const LostUpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (window) DestroyWindow(window);
    window = nullptr;
    TheSession() = StoreSession();
    sim::Reset();
    dialogs.Clear();
    StartAsPilotWithACart();
    bool ended = false;
    dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
      user.SetText(IDC_ACCOUNT_FIRST_NAME, "Robbie");
      if (*c.newPassword) {
        user.Type(IDC_ACCOUNT_PASSWORD, c.newPassword);
        user.Type(IDC_ACCOUNT_REPEAT_PASSWORD, c.newPassword);
      }
      user.Type(IDC_ACCOUNT_CURRENT_PASSWORD, kPilot.password);
      user.SetChecked(IDC_ACCOUNT_AGREE, true);
      if (c.applied)
        sim::DropAfterApplying(kAccountPath, "update");
      else
        sim::Drop(kAccountPath, "update");
      if (c.checkFails) sim::Drop(kAccountPath, "view");
      user.Click(IDC_ACCOUNT_SUBMIT);
      ended = user.Ended();
      if (!ended) user.Click(IDCANCEL);
    });
    Command(IDC_EDIT_ACCOUNT);
    ASSERT_EQ(AccountBodies("update").size(), 1u);
    // The dialog's own load, then the look at the account.
    const Texts views = AccountBodies("view");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_NE(views[1].find(std::string("&password=") + (*c.newPassword ? c.newPassword : kPilot.password)),
              std::string::npos)
        << views[1];
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].caption, c.caption);
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(session().account.customerPassword, c.password);
    std::string saved;
    ASSERT_EQ(ReadSetting("password", saved), 1);
    EXPECT_EQ(CredentialCipher(saved, CipherDirection::kDecipher), c.saved);
    EXPECT_TRUE(session().account.loggedIn);
    const bool madeAndSeen = c.applied && !c.checkFails;
    EXPECT_EQ(ControlText(IDC_LOGIN_STATUS), std::string("Welcome ") + (madeAndSeen ? "Robbie" : "Robin"));
  }
}

// A new account whose reply was lost: found in the store with the new login,
// it is taken as created; not found, the customer is told it was not made.
TEST_F(AccountSwitchTest, ACreationWhoseReplyIsLostIsCheckedInTheStore) {
  for (const bool applied : {true, false}) {
    SCOPED_TRACE(applied ? "created" : "not created");
    if (window) DestroyWindow(window);
    window = nullptr;
    TheSession() = StoreSession();
    sim::Reset();
    dialogs.Clear();
    messages.clear();
    bool ended = false;
    dialogs.Answer(IDD_LOGIN, [](DialogUser& user) { user.ClickLink(IDC_CREATE_ACCOUNT); });
    dialogs.Answer(IDD_ACCOUNT, [&](DialogUser& user) {
      FillNewAccount(user);
      if (applied)
        sim::DropAfterApplying(kAccountPath, "new");
      else
        sim::Drop(kAccountPath, "new");
      user.Click(IDC_ACCOUNT_SUBMIT);
      ended = user.Ended();
      if (!ended) user.Click(IDCANCEL);
    });
    answers = {IDNO};  // not kept on this computer
    StartAgent();
    EXPECT_EQ(ended, applied);
    const Texts views = AccountBodies("view");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_NE(views[0].find("&login=lee@example.com&password=P%2Bss%26word-0123456789"), std::string::npos)
        << views[0];
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].caption, applied ? "Account Created..." : "Account Not Created");
    EXPECT_EQ(session().account.accountKnown, applied);
    EXPECT_EQ(session().account.customerEmail, applied ? "lee@example.com" : "");
  }
}

// On a real display: the order information of the previous customer's
// product leaves no ink behind once the control is emptied.
class ProductPanelOnScreen : public AccountSwitchTest {
 protected:
  // Pixels of control id on screen that differ from its bottom-right corner,
  // where no text reaches.
  int InkOf(int id) {
    const HWND control = GetDlgItem(window, id);
    RECT rect;
    GetWindowRect(control, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    WindowDc screen(nullptr);
    MemoryDc memory(CreateCompatibleDC(screen.get()));
    const DWORD* pixels = nullptr;
    GdiBitmap picture = PixelCanvas(screen.get(), width, height, &pixels);
    if (!picture) return -1;
    {
      const SelectedObject selected(memory.get(), picture.get());
      BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
      GdiFlush();
    }
    const DWORD background = pixels[(height - 2) * width + width - 2];
    int ink = 0;
    for (int i = 0; i < width * height; ++i)
      if ((pixels[i] & 0xffffff) != (background & 0xffffff)) ++ink;
    return ink;
  }

  // Lets every pending paint happen.
  void Settle() {
    for (int i = 0; i < 10; ++i) {
      Pump();
      Sleep(50);
    }
  }

  void SelectRow(int row) {
    const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Settle();
  }
};

TEST_F(ProductPanelOnScreen, LinkHoldsNoInkAfterAccountSwitch) {
  const DemoAccount newcomer = {"newcomer@example.com", "Harbour42"};  // owns nothing
  StartAsPilotWithACart();
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  const auto showOwnedProduct = [this](const char* context) {
    SelectRow(1);
    SelectRow(0);
    ASSERT_EQ(ListRows()[0][0].rfind("* ", 0), 0u) << context;
    ASSERT_NE(ControlText(IDC_ORDER_INFO), "") << context;
  };
  const auto expectNoInk = [this](const char* context) {
    SelectRow(1);
    SelectRow(0);
    ASSERT_EQ(ControlText(IDC_LOGIN_STATUS), "Welcome Sam") << context;
    ASSERT_NE(ListRows()[0][0].rfind("* ", 0), 0u) << context;
    ASSERT_EQ(ControlText(IDC_ORDER_INFO), "") << context;
    EXPECT_EQ(InkOf(IDC_ORDER_INFO), 0) << context;
  };
  showOwnedProduct("pilot");
  // Seen first, so that "no ink" below means something.
  ASSERT_GT(InkOf(IDC_ORDER_INFO), 0);

  // A reload that lists nothing leaves the panel's controls disabled, pilot's
  // order painted grey; then pilot's login is refused at a reload and another
  // customer logs in, without a Logout.
  sim::Script(kStorePath, "catalog", "");
  RefreshStore(session());
  Settle();
  RefusedReload(LoginAs(newcomer));
  expectNoInk("after a switch without Logout");

  // Pilot again, then Logout and the other customer.
  dialogs.Answer(IDD_LOGIN, LoginAs(kPilot));
  answers = {IDYES};
  Command(IDC_LOGOUT);
  showOwnedProduct("pilot again");
  ASSERT_GT(InkOf(IDC_ORDER_INFO), 0);
  dialogs.Answer(IDD_LOGIN, LoginAs(newcomer));
  answers = {IDYES};
  Command(IDC_LOGOUT);
  expectNoInk("after Logout and a login");
}

}  // namespace
