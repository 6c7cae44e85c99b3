// Checkout by card and by PayPal through the real checkout dialog, against
// storesim's purchase script, its PayPal page and its test cards.
#include <windows.h>
#include <wininet.h>

#include <functional>
#include <memory>

#include "account/account.h"
#include "agent_fixture.h"
#include "app/startup.h"
#include "base/shell.h"
#include "base/win_handles.h"
#include "cart/cart.h"
#include "cart/cart_dialog.h"
#include "cart/checkout.h"
#include "failing_allocations.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "resource.h"
#include "sim_control.h"

namespace {

// What the customer's browser gets for an address: a plain GET, HTTPS included.
std::string BrowserGet(const std::string& address) {
  // The body grows one chunk at a time. When opening the connection or the address fails, the
  // result is an empty string rather than an error.
  std::string body;
  const InternetHandle internet(
      InternetOpenA("Kestrum test browser", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  // The open is skipped when InternetOpenA failed. The flags make WinINet fetch the page from the
  // server and keep it out of its cache, so each call sees the server's current page.
  const InternetHandle page(internet
                                ? InternetOpenUrlA(internet.get(), address.c_str(), nullptr, 0,
                                                   INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                                : nullptr);
  char buffer[4096];
  DWORD got = 0;
  // Reads 4096-byte chunks until WinINet reports an error or a read returns zero bytes.
  while (page && InternetReadFile(page.get(), buffer, sizeof buffer, &got) && got > 0)
    body.append(buffer, got);
  return body;
}

const char kPurchasePath[] = "/cgi-bin/k7process1.asp";
const char kPayPalPath[] = "/k7paypal1.asp";
const char kCardApproved[] = "4111111111111111";
const char kCardDeclined[] = "4000000000000002";
const char kCardChargeThenDrop[] = "4000000000000259";
// The vendor parameters come right after the action in every purchase and PayPal body the tests
// compare.
const char kVendorParams[] = "&vendor=Calder+Simulation+Studios&vendorid=calder&vendorpwd=Rt5kW2pq&channel=0";
// One cart entry as it appears in a request body, with fields separated by '|' and the entry ended
// by '*'. The fields are id, title, price, an empty bundle field, tax, vendor id, vendor name and
// cart code. '&' in the title is sent as %26, and spaces as '+'.
const char kTessalyRecord[] =
    "sc-tessalybay|Tessaly+Bay+Airfields+%26+Fjords|19.95||1.40|calder|Calder+Simulation+Studios|02*";

// Defaults form a card that the simulated store approves. Tests change only the field their case
// is about.
struct Card {
  std::string name = "Robin Pilot";
  std::string number = kCardApproved;
  std::string month = "05";
  std::string year = "30";
  std::string code = "123";
};

// Name, month and year are set directly. Number and code are first emptied and then typed, so the
// dialog's per-keystroke filtering applies; the first test shows non-digits dropped and the length
// capped.
void FillCard(DialogUser& user, const Card& card) {
  user.SetText(IDC_CHECKOUT_NAME, card.name);
  user.SetText(IDC_CHECKOUT_NUMBER, "");
  user.Type(IDC_CHECKOUT_NUMBER, card.number);
  user.SetText(IDC_CHECKOUT_MONTH, card.month);
  user.SetText(IDC_CHECKOUT_YEAR, card.year);
  user.SetText(IDC_CHECKOUT_CODE, "");
  user.Type(IDC_CHECKOUT_CODE, card.code);
}

// Both radio states are set before the click, so the dialog sees PayPal checked and the card
// unchecked when it handles the click.
void ChoosePayPal(DialogUser& user) {
  user.SetChecked(IDC_CHECKOUT_USE_CARD, false);
  user.SetChecked(IDC_CHECKOUT_USE_PAYPAL, true);
  user.Click(IDC_CHECKOUT_USE_PAYPAL);
}

// IsWindowEnabled returns a BOOL, so the comparison with FALSE turns it into a bool.
bool ItemEnabled(const DialogUser& user, int id) { return IsWindowEnabled(user.Item(id)) != FALSE; }

// Whether any value under the program's registry key holds text.
bool RegistryHolds(HKEY key, const std::string& text) {
  char name[512];
  BYTE data[4096];
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = sizeof name, dataSize = sizeof data;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, data, &dataSize) != ERROR_SUCCESS) break;
    // dataSize is the byte count RegEnumValueA reported, so the search covers only the value's own
    // data and not what remains in the buffer.
    if (std::string(reinterpret_cast<char*>(data), dataSize).find(text) != std::string::npos) return true;
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    const bool holds = RegistryHolds(sub, text);
    RegCloseKey(sub);
    if (holds) return true;
  }
  return false;
}

// Each test registers scripted answers for the cart and checkout dialogs before they open, then
// checks what the callbacks captured and what the simulated store logged.
class CheckoutTest : public AgentTest {
 protected:
  // Starts logged in as the demo account that owns several products (tax rate 0.07).
  void StartAsPilot(const std::string& email = "pilot@example.com",
                    const std::string& password = "Tailwind88") {
    // The credentials are set before StartAgent because the agent logs in while starting. Messages
    // are cleared so that each test counts only the messages from its own steps.
    session().account.customerEmail = email;
    session().account.customerPassword = password;
    StartAgent();
    ASSERT_TRUE(session().account.loggedIn);
    messages.clear();
  }

  void AddProduct(const std::string& id, const std::string& title, const std::string& price,
                  const std::string& cartCode = "02") {
    // AddToCart returns 1 when the product went into the cart. The default cart code "02" is the
    // last field of the record the purchase body carries.
    ASSERT_EQ(AddToCart(session().vendor, session().account, session().catalog, session().cartContents, id,
                        title, price, "", cartCode, ""),
              1)
        << id;
  }

  void AddTessaly() { AddProduct("sc-tessalybay", "Tessaly Bay Airfields & Fjords", "19.95"); }

  // The cart dialog goes on to checkout, and the checkout dialog runs these actions.
  int Checkout(DialogActions actions, std::string* result = nullptr) {
    // Both answers are registered before OpenCartDialog runs, because each dialog runs its answer
    // while it is shown.
    dialogs.Answer(IDD_CART, [](DialogUser& user) { user.Click(IDC_CART_PROCEED); });
    dialogs.Answer(IDD_CHECKOUT, std::move(actions));
    // OpenCartDialog returns 1 when the cart dialog goes on to checkout. RunCheckout is then
    // called on its own, as the main window does.
    EXPECT_EQ(OpenCartDialog(session().window, session().vendor, session().account, session().cartContents,
                             !session().windowInitialised),
              1);
    // Preset to "unset" so that a test can tell whether RunCheckout wrote a result; the error test
    // expects it overwritten with "".
    std::string text = "unset";
    // The return code is the reply's length on approval (15 for "approved|A12345"), -1 when a
    // purchase was sent without approval, and 0 when the dialog never opened.
    const int code = RunCheckout(session().window, session().vendor, session().account,
                                 session().cartContents, session().checkout, text);
    if (result) *result = text;
    return code;
  }

  // The Checkout button of the main window, with the cart dialog going on to checkout.
  void CheckoutFromMainWindow(DialogActions actions) {
    dialogs.Answer(IDD_CART, [](DialogUser& user) { user.Click(IDC_CART_PROCEED); });
    dialogs.Answer(IDD_CHECKOUT, std::move(actions));
    // Goes through the main window's command, so whatever the window does after checkout, such as
    // reloading the store and updating its Checkout label, runs too.
    Command(IDC_CHECKOUT);
  }

  // Every request the simulated store logged at the purchase script, in the order sent.
  static std::vector<LoggedRequest> Purchases() { return sim::Log(kPurchasePath); }

  static std::string PurchaseBody(const std::string& record, const std::string& payment,
                                  const std::string& total) {
    // The exact body expected for a purchase. The payment fields go between the product list and
    // the gift flag, and the total keeps its currency sign unescaped.
    return std::string("action=purchase") + kVendorParams +
           "&version=2.11&qs=2&email=pilot@example.com&password=Tailwind88&productlist=" + record + payment +
           "&gift=no&taxrate=0.07&total=" + total;
  }

  // FindPurchase returns 1 when the product is among the account's purchases.
  bool Owns(const std::string& productId) { return FindPurchase(session().account, productId, nullptr) == 1; }

  // Compares the whole first column. An owned product is listed as "* " plus its title, so the
  // plain title does not match it.
  bool ListHas(const std::string& title) const {
    for (const auto& row : ListRows())
      if (row[0] == title) return true;
    return false;
  }
};

TEST_F(CheckoutTest, OneItemShowsItsTotalsAndAnApprovalClosesWithTheOrderNumber) {
  StartAsPilot();
  AddProduct("sc-test10", "Ten Dollar Scenery", "10.00");
  // Every purchase request to the simulated store gets this reply.
  sim::Script(kPurchasePath, "purchase", "approved|A12345");
  // The dialog has closed before the assertions run, so the callback copies what it shows into
  // this struct.
  struct {
    std::string caption, summary, subtotal, tax, total, account, name, status;
    bool cardChecked = false, focusInNumber = false, payPalLoginEnabled = true, numberEnabled = false;
    std::vector<std::string> months, years;
    std::string month, year;
  } shown;
  const int code = Checkout(
      [&](DialogUser& user) {
        char caption[128] = {};
        GetWindowTextA(user.dialog(), caption, sizeof caption);
        shown.caption = caption;
        shown.summary = user.Text(IDC_CHECKOUT_SUMMARY);
        shown.subtotal = user.Text(IDC_CHECKOUT_SUBTOTAL);
        shown.tax = user.Text(IDC_CHECKOUT_TAX);
        shown.total = user.Text(IDC_CHECKOUT_TOTAL);
        shown.account = user.Text(IDC_CHECKOUT_ACCOUNT);
        shown.name = user.Text(IDC_CHECKOUT_NAME);
        shown.status = user.Text(IDC_CHECKOUT_STATUS);
        shown.cardChecked = user.Checked(IDC_CHECKOUT_USE_CARD);
        // The number field has the focus as soon as the dialog is shown.
        shown.focusInNumber = GetFocus() == user.Item(IDC_CHECKOUT_NUMBER);
        shown.payPalLoginEnabled = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_LOGIN);
        shown.numberEnabled = ItemEnabled(user, IDC_CHECKOUT_NUMBER);
        shown.month = user.Text(IDC_CHECKOUT_MONTH);
        shown.year = user.Text(IDC_CHECKOUT_YEAR);
        // The number takes 16 digits and nothing else; the code 4.
        Card card;
        // With non-digits dropped, "4111-1111 1111 1111 99" becomes 16 digits and the trailing
        // "99" no longer fits. "12345" is cut to "1234".
        card.number = "4111-1111 1111 1111 99";
        card.code = "12345";
        FillCard(user, card);
        EXPECT_EQ(user.Text(IDC_CHECKOUT_NUMBER), kCardApproved);
        EXPECT_EQ(user.Text(IDC_CHECKOUT_CODE), "1234");
        // The code is set back to three digits so that the body below carries ccv=123.
        user.SetText(IDC_CHECKOUT_CODE, "123");
        user.Click(IDC_CHECKOUT_PURCHASE_CARD);
        // Read after the click and before the callback returns, so the status shows the approval
        // text.
        shown.status = user.Text(IDC_CHECKOUT_STATUS);
      },
      nullptr);
  EXPECT_EQ(shown.caption, "KestrumStore Secure Purchasing");
  EXPECT_EQ(shown.summary, "Subtotal (1 item in cart):");
  // $0.70 is 10.00 × 0.07, and the total is 10.00 + 0.70 = 10.70.
  EXPECT_EQ(shown.subtotal, "$10.00");
  EXPECT_EQ(shown.tax, "$0.70");
  EXPECT_EQ(shown.total, "$10.70");
  EXPECT_EQ(shown.account, "pilot@example.com");
  EXPECT_EQ(shown.name, "Robin");
  EXPECT_TRUE(shown.cardChecked);
  EXPECT_TRUE(shown.focusInNumber);
  EXPECT_FALSE(shown.payPalLoginEnabled);
  EXPECT_TRUE(shown.numberEnabled);
  EXPECT_EQ(shown.month, "01");
  EXPECT_EQ(shown.year, "19");
  EXPECT_EQ(shown.status, "Your purchase has been approved! Your order number is A12345");

  // 15 is the length of "approved|A12345", the reply the store gave.
  EXPECT_EQ(code, 15);
  EXPECT_EQ(session().checkout.purchaseReply, "approved|A12345");
  // An approved purchase empties the cart, and the dialog ends with result 0.
  EXPECT_EQ(CartCount(session().vendor, session().cartContents), 0);
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown().back().templateId, IDD_CHECKOUT);
  EXPECT_EQ(dialogs.Shown().back().result, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(
      messages[0].text,
      "Your purchase has been approved! Your order number is A12345.\n\nA receipt has been emailed to "
      "you. This order has also been saved in your Kestrum account.\n\nWe thank you for your purchase!");
  EXPECT_EQ(messages[0].caption, "Information");
  EXPECT_EQ(messages[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));

  const std::vector<LoggedRequest> log = Purchases();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  // Expiry is month then year, "05" and "30" giving "0530". The name's space becomes '+', and the
  // total is the one the dialog showed.
  EXPECT_EQ(log[0].body,
            PurchaseBody("sc-test10|Ten+Dollar+Scenery|10.00||0.70|calder|Calder+Simulation+Studios|02*",
                         "&cname=Robin+Pilot&cardnum=4111111111111111&expdate=0530&ccv=123", "$10.70"));
  // Nothing of the card stays behind.
  for (const std::string* field :
       {&session().checkout.cardNumber, &session().checkout.cardExpiry, &session().checkout.cardCode,
        &session().checkout.cardName, &session().checkout.requestBody})
    EXPECT_TRUE(field->empty()) << *field;
}

TEST_F(CheckoutTest, DialogTemplateHoldsItsControlsInOrderAndPlace) {
  struct Control {
    int id;
    std::string className;
    // Unlike a RECT's usual meaning, right and bottom hold width and height here.
    RECT units;  // x, y, width, height in dialog units
  };
  // Listed in template order, which is also the order of the child windows walked below.
  const std::vector<Control> expected = {
      {1038, "Static", {7, 7, 95, 20}},      {118, "Static", {149, 9, 126, 10}},
      {1036, "SysLink", {279, 9, 96, 10}},   {1019, "Static", {209, 29, 134, 10}},
      {1020, "Static", {355, 29, 45, 10}},   {1041, "Static", {298, 39, 45, 10}},
      {1042, "Static", {355, 39, 45, 10}},   {1043, "Static", {298, 49, 45, 10}},
      {1044, "Static", {355, 49, 45, 10}},   {1040, "Static", {7, 61, 106, 9}},
      {1039, "Static", {115, 61, 176, 9}},   {1021, "Button", {7, 77, 193, 139}},
      {1022, "Button", {208, 77, 192, 139}}, {1028, "Button", {17, 77, 106, 10}},
      {1029, "Button", {219, 77, 93, 10}},   {1045, "Static", {25, 92, 172, 17}},
      {1047, "Static", {15, 117, 54, 9}},    {1046, "Edit", {71, 115, 110, 13}},
      {1023, "Static", {21, 134, 48, 9}},    {1014, "Edit", {71, 132, 110, 13}},
      {1024, "Static", {21, 151, 48, 9}},    {1015, "ComboBox", {71, 149, 27, 30}},
      {1025, "Static", {101, 151, 20, 9}},   {1016, "ComboBox", {123, 149, 27, 30}},
      {1026, "Static", {23, 167, 46, 9}},    {1017, "Edit", {71, 165, 27, 13}},
      {1027, "Static", {101, 167, 57, 9}},   {1018, "Button", {34, 186, 140, 20}},
      {1032, "Static", {226, 91, 160, 37}},  {1030, "Button", {239, 138, 137, 20}},
      {1034, "Static", {240, 158, 136, 9}},  {1031, "Button", {239, 177, 137, 20}},
      {1035, "Static", {239, 197, 136, 9}},  {1037, "Static", {7, 230, 322, 20}},
      {1048, "Button", {342, 229, 58, 21}},
  };
  StartAsPilot();
  AddTessaly();
  std::vector<Control> controls;
  std::vector<RECT> placed;
  SIZE client = {};
  // The template's size in dialog units. It is mapped to pixels for comparison with the client
  // area.
  RECT dialogUnits = {0, 0, 407, 256};
  Checkout([&](DialogUser& user) {
    // GW_CHILD then GW_HWNDNEXT visits the children in z-order, which for a dialog is the order
    // the template creates them in.
    for (HWND child = GetWindow(user.dialog(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char className[64] = {};
      GetClassNameA(child, className, sizeof className);
      RECT rect;
      GetWindowRect(child, &rect);
      // Converts the control's screen rectangle to the dialog's client coordinates, where the
      // template places controls.
      MapWindowPoints(nullptr, user.dialog(), reinterpret_cast<POINT*>(&rect), 2);
      controls.push_back({GetDlgCtrlID(child), className, rect});
    }
    // Position and size are mapped one by one, as the dialog manager does.
    for (const Control& control : expected) {
      RECT units = control.units;
      MapDialogRect(user.dialog(), &units);
      // Width and height are added after each is scaled, so rounding matches a control placed by
      // the dialog manager. Scaling the right edge directly can land one pixel off.
      placed.push_back({units.left, units.top, units.left + units.right, units.top + units.bottom});
    }
    MapDialogRect(user.dialog(), &dialogUnits);
    RECT area;
    GetClientRect(user.dialog(), &area);
    client = {area.right, area.bottom};
    // Cancel closes the dialog without any request being sent.
    user.Click(IDC_CHECKOUT_CANCEL);
  });
  // The client area equals the template size mapped to pixels.
  EXPECT_EQ(client.cx, dialogUnits.right);
  EXPECT_EQ(client.cy, dialogUnits.bottom);
  // Any added, removed or reordered control changes the count or shifts every later comparison.
  ASSERT_EQ(controls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(controls[i].id, expected[i].id) << i;
    EXPECT_EQ(controls[i].className, expected[i].className) << expected[i].id;
    EXPECT_EQ(controls[i].units.left, placed[i].left) << expected[i].id;
    EXPECT_EQ(controls[i].units.top, placed[i].top) << expected[i].id;
    EXPECT_EQ(controls[i].units.right, placed[i].right) << expected[i].id;
    // A drop-down combo box is as high as its edit; the template gives the list's height.
    if (expected[i].className != "ComboBox") {
      EXPECT_EQ(controls[i].units.bottom, placed[i].bottom) << expected[i].id;
    }
  }
}

TEST_F(CheckoutTest, ResultIsCutTo199AndTwoItemsCountInTheSummary) {
  StartAsPilot();
  AddProduct("sc-test10", "Ten Dollar Scenery", "10.00");
  AddProduct("sc-test05", "Five Dollar Scenery", "5.50");
  // 9 + 300 = 309 characters, longer than the result text can hold.
  const std::string longReply = "approved|" + std::string(300, '7');
  sim::Script(kPurchasePath, "purchase", longReply);
  std::string summary, total, result;
  const int code = Checkout(
      [&](DialogUser& user) {
        summary = user.Text(IDC_CHECKOUT_SUMMARY);
        total = user.Text(IDC_CHECKOUT_TOTAL);
        FillCard(user, Card());
        user.Click(IDC_CHECKOUT_PURCHASE_CARD);
      },
      &result);
  EXPECT_EQ(summary, "Subtotal (2 items in cart):");
  EXPECT_EQ(total, "$16.59");  // 15.50 and the taxes 0.70 and 0.39 (0.385 rounds up)
  // 309 is the full length of the reply, while the result holds only its first 199 characters.
  EXPECT_EQ(code, 309);
  EXPECT_EQ(result, longReply.substr(0, 199));
}

TEST_F(CheckoutTest, IncompleteCardsAndShortNamesSendNothing) {
  StartAsPilot();
  AddTessaly();
  // Each case breaks one rule while every other field stays valid. An empty message means the
  // general incomplete-data text.
  struct Case {
    const char* name;
    Card card;
    std::string message, caption;
  } cases[] = {
      {"12 digits", {"Robin", "411111111111", "05", "30", "123"}, "", "Incomplete Information"},
      {"2-digit code", {"Robin", kCardApproved, "05", "30", "12"}, "", "Incomplete Information"},
      {"1-character month", {"Robin", kCardApproved, "5", "30", "123"}, "", "Incomplete Information"},
      {"2-character name",
       {"Ro", kCardApproved, "05", "30", "123"},
       "Your Name on Card is invalid. Please enter a longer billing name.",
       "Error"},
  };
  const std::string incomplete =
      "The data you entered is incomplete. Please make sure you enter the correct information and try again.";
  for (const Case& c : cases) {
    messages.clear();
    bool stayed = false;
    std::string status;
    Checkout([&](DialogUser& user) {
      FillCard(user, c.card);
      user.Click(IDC_CHECKOUT_PURCHASE_CARD);
      // Read right after the click: a refused card leaves the dialog open.
      stayed = !user.Ended();
      status = user.Text(IDC_CHECKOUT_STATUS);
      user.Click(IDC_CHECKOUT_CANCEL);
    });
    EXPECT_TRUE(stayed) << c.name;
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].text, c.message.empty() ? incomplete : c.message) << c.name;
    EXPECT_EQ(messages[0].caption, c.caption) << c.name;
    // For incomplete data the status line shows the same text as the message. A short name leaves
    // the status waiting.
    EXPECT_EQ(status, c.message.empty() ? incomplete : "Status: Waiting for customer input...") << c.name;
  }
  // No case reached the store, and the cart still holds its one product.
  EXPECT_TRUE(Purchases().empty());
  EXPECT_EQ(CartCount(session().vendor, session().cartContents), 1);
}

TEST_F(CheckoutTest, ShortAccountDataIsRefusedAtBothButtonsAndBeforeTheDialog) {
  StartAsPilot();
  AddTessaly();
  Checkout([&](DialogUser& user) {
    // Shortened after the dialog opened, so the check runs at the button press and not only before
    // the dialog.
    session().account.customerEmail = "a@b.c";  // 5 characters
    FillCard(user, Card());
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
    // A 16-character token makes the PayPal step 2 button enabled and step 1 disabled, as the next
    // checks show.
    session().checkout.payPalSession = "ABCDEFGHJKLMNPQR";
    ChoosePayPal(user);
    EXPECT_TRUE(ItemEnabled(user, IDC_CHECKOUT_PAYPAL_COMPLETE));
    EXPECT_FALSE(ItemEnabled(user, IDC_CHECKOUT_PAYPAL_LOGIN));
    user.Click(IDC_CHECKOUT_PAYPAL_COMPLETE);
    user.Click(IDC_CHECKOUT_CANCEL);
  });
  ASSERT_EQ(messages.size(), 2u);
  // One refusal for the card button and one for PayPal step 2.
  for (const ShownMessage& message : messages) {
    EXPECT_EQ(message.caption, "Invalid Account Information");
    // rfind with position 0 tests whether the text starts with the given words.
    EXPECT_EQ(
        message.text.rfind("Invalid account information selected. Please make sure you have selcted a valid "
                           "Kestrum account email and password.",
                           0),
        0u);
  }
  EXPECT_TRUE(Purchases().empty());
  EXPECT_TRUE(session().checkout.payPalSession.empty()) << "Cancel forgets the token";

  // Still too short after the Login dialog: no checkout dialog at all.
  messages.clear();
  dialogs.Clear();
  std::string result;
  // The account data is still short, so RunCheckout shows the Login dialog, refuses again and
  // returns 0 without opening the checkout dialog.
  EXPECT_EQ(RunCheckout(session().window, session().vendor, session().account, session().cartContents,
                        session().checkout, result),
            0);
  EXPECT_EQ(dialogs.Templates(), std::vector<int>{IDD_LOGIN});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "The purchase screen could not be opened as the login or password data is invalid.");
}

TEST_F(CheckoutTest, DeclinedKeepsTheDialogAndTheSecondAttemptSendsTheSameOrder) {
  StartAsPilot();
  AddTessaly();
  struct {
    bool stayed = false, buttonEnabled = false;
    std::string status, number, name;
  } afterDecline;
  // Started from the main window so that the reload after checkout also runs before the ownership
  // checks below.
  CheckoutFromMainWindow([&](DialogUser& user) {
    Card card;
    card.number = kCardDeclined;
    FillCard(user, card);
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
    // A decline leaves the dialog open with the purchase button enabled and the entered card still
    // in the fields.
    afterDecline.stayed = !user.Ended();
    afterDecline.buttonEnabled = ItemEnabled(user, IDC_CHECKOUT_PURCHASE_CARD);
    afterDecline.status = user.Text(IDC_CHECKOUT_STATUS);
    afterDecline.number = user.Text(IDC_CHECKOUT_NUMBER);
    afterDecline.name = user.Text(IDC_CHECKOUT_NAME);
    // Between attempts the card is only in the dialog's own controls.
    EXPECT_TRUE(session().checkout.cardNumber.empty());
    EXPECT_TRUE(session().checkout.requestBody.empty());
    // Only the number changes; name, expiry and code stay from the first attempt.
    user.SetText(IDC_CHECKOUT_NUMBER, kCardApproved);
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
  });
  EXPECT_TRUE(afterDecline.stayed);
  EXPECT_TRUE(afterDecline.buttonEnabled);
  // The status line shows the reason the store gave.
  EXPECT_EQ(afterDecline.status, "Declined: The card issuer declined the transaction.");
  EXPECT_EQ(afterDecline.number, kCardDeclined);
  EXPECT_EQ(afterDecline.name, "Robin Pilot");
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "Your transaction has been declined.");
  EXPECT_EQ(messages[0].caption, "Purchase Error");
  EXPECT_EQ(messages[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  // The second attempt's approval message follows the decline message.
  EXPECT_EQ(messages[1].text.rfind("Your purchase has been approved! Your order number is A12345.", 0), 0u);

  const std::vector<LoggedRequest> log = Purchases();
  ASSERT_EQ(log.size(), 2u);
  // Both bodies carry the same product list and the same total, 19.95 + 1.40 = 21.35; only the
  // card number differs.
  EXPECT_EQ(log[0].body,
            PurchaseBody(kTessalyRecord, "&cname=Robin+Pilot&cardnum=4000000000000002&expdate=0530&ccv=123",
                         "$21.35"));
  EXPECT_EQ(log[1].body,
            PurchaseBody(kTessalyRecord, "&cname=Robin+Pilot&cardnum=4111111111111111&expdate=0530&ccv=123",
                         "$21.35"));

  // The store was reloaded: the product is owned and stands at the top of the list.
  EXPECT_TRUE(Owns("sc-tessalybay"));
  EXPECT_TRUE(ListHas("* Tessaly Bay Airfields & Fjords"));
  // The cart is empty after the approval, so the label counts 0 items.
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items");
  // Neither card number was written anywhere under the current user's registry key.
  EXPECT_FALSE(RegistryHolds(HKEY_CURRENT_USER, kCardDeclined));
  EXPECT_FALSE(RegistryHolds(HKEY_CURRENT_USER, kCardApproved));
}

// The card number and CCV go to the store and then nowhere: no block that the
// program frees during or after the attempts (a declined one, then an
// approved one) holds them, nor do the checkout's own texts when they go.
TEST_F(CheckoutTest, TheCardLeavesNoCopyInFreedMemory) {
  StartAsPilot();
  AddTessaly();
  // The test's own texts live until the watch has ended.
  Card declined;
  declined.number = kCardDeclined;
  declined.code = "8067";
  const std::string approved = kCardApproved;
  std::string result;
  {
    // The code is watched together with its "ccv=" prefix, the form it takes in a request body.
    FreedBlockWatch watch({kCardDeclined, kCardApproved, "ccv=8067"});
    Checkout(
        [&](DialogUser& user) {
          FillCard(user, declined);
          user.Click(IDC_CHECKOUT_PURCHASE_CARD);
          // Empties the number field with WM_SETTEXT so that typing the approved number starts
          // from an empty field.
          SendMessageA(user.Item(IDC_CHECKOUT_NUMBER), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
          user.Type(IDC_CHECKOUT_NUMBER, approved);
          user.Click(IDC_CHECKOUT_PURCHASE_CARD);
        },
        &result);
    // Reset inside the watch, so the strings the checkout state frees when replaced are checked
    // too.
    session().checkout = CheckoutState();
    // FirstSighting goes into the failure message to show where a secret was found.
    EXPECT_EQ(watch.BlocksHoldingASecret(), 0) << watch.FirstSighting();
  }
  EXPECT_EQ(result.rfind("approved|", 0), 0u) << result;
  const std::vector<LoggedRequest> log = Purchases();
  ASSERT_EQ(log.size(), 2u);
  // The 4-digit code went out whole in both attempts; a 5-digit code would have been cut to 4.
  EXPECT_NE(log[0].body.find("&cardnum=4000000000000002&expdate=0530&ccv=8067"), std::string::npos);
  EXPECT_NE(log[1].body.find("&cardnum=4111111111111111&expdate=0530&ccv=8067"), std::string::npos);
}

TEST_F(CheckoutTest, ErrorsAndNoSerialKeepTheDialogAndReloadTheStoreAfterwards) {
  StartAsPilot();
  AddTessaly();
  struct Case {
    const char* card;
    std::string message, caption;
  } cases[] = {
      {"4000000000000119", "Error: The card processor is not available.", "Purchase Error"},
      {"4000000000000127",
       "Unfortunately the system is out of serial numbers or voucher codes for this transaction. Please try "
       "again "
       "soon or notify customer service.",
       "No Serial Numbers Available"},
  };
  for (const auto& c : cases) {
    messages.clear();
    std::string status;
    std::string result = "unset";
    const int code = Checkout(
        [&](DialogUser& user) {
          Card card;
          card.number = c.card;
          FillCard(user, card);
          user.Click(IDC_CHECKOUT_PURCHASE_CARD);
          status = user.Text(IDC_CHECKOUT_STATUS);
          user.Click(IDC_CHECKOUT_CANCEL);
        },
        &result);
    // A purchase was sent but not approved, so the code is -1 and the result is overwritten with
    // "".
    EXPECT_EQ(code, -1) << c.card;
    EXPECT_EQ(result, "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.message);
    EXPECT_EQ(messages[0].caption, c.caption);
    // The status line shows the store's reply as it came.
    EXPECT_EQ(status, session().checkout.purchaseReply);
  }
  // Neither error removed the product from the cart.
  EXPECT_EQ(CartCount(session().vendor, session().cartContents), 1);
}

// The main window reloads the store after a checkout that sent a purchase,
// whatever became of it, and only then.
TEST_F(CheckoutTest, TheStoreIsReloadedAfterEveryCheckoutThatSentAPurchase) {
  StartAsPilot();
  AddTessaly();
  // Counts only requests to the store script that start with action=catalog, so other requests to
  // the same script are not counted as reloads.
  auto catalogRequests = [] {
    std::size_t count = 0;
    for (const LoggedRequest& request : sim::Log("/v7udizaduv1.asp"))
      count += request.body.rfind("action=catalog", 0) == 0 ? 1 : 0;
    return count;
  };
  struct Case {
    const char* name;
    const char* reply;  // nullptr: nothing is sent
    std::size_t reloads;
    bool payPalLoginThenEscape;
  } cases[] = {
      {"cancelled before any attempt", nullptr, 0, false},
      {"declined, then cancelled", "Declined", 1, false},
      {"an unknown reply, then cancelled", "<html></html>", 1, false},
      {"an unknown reply, then a PayPal login and Escape", "<html></html>", 1, true},
  };
  for (const Case& c : cases) {
    // Only cases that send a purchase need a reply scripted.
    if (c.reply) sim::Script(kPurchasePath, "purchase", c.reply);
    // Compared with the count after the checkout, so earlier reloads and cases do not count.
    const std::size_t before = catalogRequests();
    CheckoutFromMainWindow([&](DialogUser& user) {
      if (c.reply) {
        FillCard(user, Card());
        user.Click(IDC_CHECKOUT_PURCHASE_CARD);
      }
      if (c.payPalLoginThenEscape) {
        ChoosePayPal(user);
        user.Click(IDC_CHECKOUT_PAYPAL_LOGIN);
        // IDCANCEL is what Escape sends, so the dialog is closed this way after the PayPal login.
        user.Click(IDCANCEL);
      } else {
        user.Click(IDC_CHECKOUT_CANCEL);
      }
    });
    // One reload for each checkout that sent a purchase, and none after a plain Cancel.
    EXPECT_EQ(catalogRequests() - before, c.reloads) << c.name;
    // The cart still holds the product in every case.
    EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (1) Items") << c.name;
  }
}

// The tax changed after the cart dialog showed its totals (an account update
// in a dialog beside it): checkout shows and sends the cart's tax as it is now.
TEST_F(CheckoutTest, TaxChangedAfterTheCartWasShownIsTheTaxCheckoutSends) {
  StartAsPilot();
  AddTessaly();
  // Changes the rate and recomputes the cart tax while the cart dialog is shown, before it goes on
  // to checkout.
  dialogs.Answer(IDD_CART, [this](DialogUser& user) {
    session().account.taxRate = "0.05";
    RecomputeCartTax(session().account, session().cartContents);
    user.Click(IDC_CART_PROCEED);
  });
  std::string tax, status;
  dialogs.Answer(IDD_CHECKOUT, [&](DialogUser& user) {
    tax = user.Text(IDC_CHECKOUT_TAX);
    FillCard(user, Card());
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
  });
  Command(IDC_CHECKOUT);
  // 19.95 × 0.05 = 0.9975, shown rounded as $1.00.
  EXPECT_EQ(tax, "$1.00");
  ASSERT_EQ(Purchases().size(), 1u);
  // 19.95 + 1.00 = 20.95, the total from the new tax and not the 21.35 from the rate at login.
  EXPECT_NE(Purchases()[0].body.find("&total=$20.95"), std::string::npos) << Purchases()[0].body;
  EXPECT_TRUE(Owns("sc-tessalybay"));
}

TEST_F(CheckoutTest, PayPalIsApprovedOnTheStorePageAndCompletedWithButtonTwo) {
  StartAsPilot();
  AddTessaly();
  struct {
    // Each field starts at the opposite of the expected value, so a callback that never ran fails
    // every check.
    bool cardEnabled = true, loginEnabled = false, completeEnabled = true, textEnabled = false;
    bool loginAfter = true, completeAfter = false, stayedUnapproved = false;
    std::string unapprovedStatus;
  } seen;
  std::string token;
  CheckoutFromMainWindow([&](DialogUser& user) {
    ChoosePayPal(user);
    // With PayPal chosen, neither the card number nor the card purchase button can be used.
    seen.cardEnabled =
        ItemEnabled(user, IDC_CHECKOUT_NUMBER) || ItemEnabled(user, IDC_CHECKOUT_PURCHASE_CARD);
    seen.loginEnabled = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_LOGIN);
    seen.completeEnabled = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_COMPLETE);
    seen.textEnabled = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_TEXT);
    EXPECT_EQ(GetFocus(), user.Item(IDC_CHECKOUT_PAYPAL_LOGIN));
    user.Click(IDC_CHECKOUT_PAYPAL_LOGIN);
    // The token is read right after step 1 and used below for the page address and for the
    // approval.
    token = session().checkout.payPalSession;
    seen.loginAfter = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_LOGIN);
    seen.completeAfter = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_COMPLETE);

    // Completing before the page's Approve is refused; the token stays for another try.
    user.Click(IDC_CHECKOUT_PAYPAL_COMPLETE);
    seen.stayedUnapproved = !user.Ended();
    seen.unapprovedStatus = user.Text(IDC_CHECKOUT_STATUS);

    // The customer's browser: the page, then its Approve button.
    const std::string page = BrowserGet(StoreUrl(true, std::string(kPayPalPath) + "?session=" + token));
    EXPECT_NE(page.find("<button type=\"submit\">Approve</button>"), std::string::npos) << page;
    // The approval is posted directly to the PayPal script instead of through the page's form.
    auto approve = std::make_unique<ServerRequest>();
    approve->secure = 1;
    approve->SetUrl(StoreUrl(true, kPayPalPath));
    approve->SetBody("action=approve&session=" + token);
    approve->Perform();

    // The second press of step 2, now after approval, completes the purchase and ends the dialog.
    user.Click(IDC_CHECKOUT_PAYPAL_COMPLETE);
  });
  EXPECT_FALSE(seen.cardEnabled);
  EXPECT_TRUE(seen.loginEnabled);
  EXPECT_FALSE(seen.completeEnabled);
  EXPECT_TRUE(seen.textEnabled);
  ASSERT_EQ(token.size(), 16u);
  EXPECT_FALSE(seen.loginAfter);
  EXPECT_TRUE(seen.completeAfter);
  EXPECT_TRUE(seen.stayedUnapproved);
  EXPECT_EQ(seen.unapprovedStatus, "Error: The PayPal payment has not been approved.");
  // Step 1 opened the page once, at the address with the token as the session.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], StoreUrl(true, std::string(kPayPalPath) + "?session=" + token));

  // The first request to the PayPal script opens the session. Its body matches a purchase except
  // for the mode, the currency type and no payment fields.
  const std::vector<LoggedRequest> setexp = sim::Log(kPayPalPath);
  ASSERT_FALSE(setexp.empty());
  EXPECT_EQ(setexp[0].body,
            std::string("mode=setexp") + kVendorParams +
                "&version=2.11&qs=2&email=pilot@example.com&password=Tailwind88&productlist=" +
                kTessalyRecord + "&curtype=USD&total=$21.35");
  const std::vector<LoggedRequest> log = Purchases();
  // The refused step 2 and the approved one each sent a purchase.
  ASSERT_EQ(log.size(), 2u);
  // A PayPal purchase sends paypal=yes with the token in the card number field.
  EXPECT_EQ(log[1].body, PurchaseBody(kTessalyRecord, "&paypal=yes&cardnum=" + token, "$21.35"));
  EXPECT_TRUE(Owns("sc-tessalybay"));
  EXPECT_TRUE(ListHas("* Tessaly Bay Airfields & Fjords"));

  // The next checkout starts again at step 1: the used token is gone.
  AddProduct("cx90-courier", "CX-90 Courier", "49.95");
  // Set to the opposite of what is expected, so a callback that never ran fails both checks.
  bool loginEnabled = false, completeEnabled = true;
  CheckoutFromMainWindow([&](DialogUser& user) {
    ChoosePayPal(user);
    loginEnabled = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_LOGIN);
    completeEnabled = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_COMPLETE);
    user.Click(IDC_CHECKOUT_CANCEL);
  });
  EXPECT_TRUE(loginEnabled);
  EXPECT_FALSE(completeEnabled);
}

TEST_F(CheckoutTest, PayPalRepliesOfTheWrongShape) {
  StartAsPilot();
  AddTessaly();
  // Shown for any reply that is neither an "Error:" refusal nor "ok|" followed by a token.
  const std::string undefined =
      "There was a undefined error trying to initialize a PayPal session. Please try again shortly or "
      "contact "
      "support.";
  struct Case {
    const char* name;
    std::string reply;
    std::string message;  // empty: a session was opened
    std::string token;
  } cases[] = {
      {"refusal", "Error: PayPal is resting", "Error: PayPal is resting", ""},
      {"empty", "", undefined, ""},
      {"lower-case ok", "OK|ABCDEFGHJKLMNPQR", undefined, ""},
      {"NUL first", std::string("\0ok|ABCDEFGHJKLMNPQR", 20), undefined, ""},
      {"1 MB", std::string(1 << 20, 'x'), undefined, ""},
      {"long token", "ok|ABCDEFGHJKLMNPQRSTUVWXYZ", "", "ABCDEFGHJKLMNPQR"},
      {"short token", "ok|SHORT", "", "SHORT"},
  };
  for (const Case& c : cases) {
    messages.clear();
    opened.clear();
    // Each case replaces the PayPal script's reply before its checkout.
    sim::Script(kPayPalPath, "", c.reply);
    bool loginEnabled = false, completeEnabled = false, loginAgain = false;
    std::string token;
    Checkout([&](DialogUser& user) {
      ChoosePayPal(user);
      user.Click(IDC_CHECKOUT_PAYPAL_LOGIN);
      token = session().checkout.payPalSession;
      loginEnabled = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_LOGIN);
      completeEnabled = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_COMPLETE);
      // Back to the card and to PayPal again: a token that is not whole asks for step 1.
      user.SetChecked(IDC_CHECKOUT_USE_PAYPAL, false);
      user.SetChecked(IDC_CHECKOUT_USE_CARD, true);
      user.Click(IDC_CHECKOUT_USE_CARD);
      ChoosePayPal(user);
      loginAgain = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_LOGIN);
      user.Click(IDC_CHECKOUT_CANCEL);
    });
    EXPECT_EQ(token, c.token) << c.name;
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty()) << c.name;
      ASSERT_EQ(opened.size(), 1u) << c.name;
      EXPECT_EQ(opened[0], StoreUrl(true, std::string(kPayPalPath) + "?session=" + c.token)) << c.name;
      EXPECT_FALSE(loginEnabled) << c.name;
      EXPECT_TRUE(completeEnabled) << c.name;
      // Step 1 is asked for again only when the token is not 16 characters long, as with "SHORT";
      // the long token cut to 16 counts as whole.
      EXPECT_EQ(loginAgain, c.token.size() != 16) << c.name;
    } else {
      ASSERT_EQ(messages.size(), 1u) << c.name;
      EXPECT_EQ(messages[0].text, c.message) << c.name;
      EXPECT_EQ(messages[0].caption, "Error") << c.name;
      EXPECT_TRUE(opened.empty()) << c.name;
      EXPECT_TRUE(loginEnabled) << c.name;
      EXPECT_FALSE(completeEnabled) << c.name;
    }
  }
  // No case reached step 2, so no purchase was sent.
  EXPECT_TRUE(Purchases().empty());
}

// After step 1 the status line says where the PayPal page was opened; when
// no browser opens it, a message gives the address to open by hand (the
// box's Ctrl+C copies it).
TEST_F(CheckoutTest, PayPalLoginSaysWhereThePageIsAndGivesItsAddressWhenNoBrowserOpens) {
  StartAsPilot();
  AddTessaly();
  for (const bool browserOpens : {true, false}) {
    messages.clear();
    opened.clear();
    // Replaces the shell's open call: the address is recorded, and the return value says whether a
    // browser opened it.
    SetShellOpenHook([this, browserOpens](HWND, const std::string& target) {
      opened.push_back(target);
      return browserOpens;
    });
    std::string status, token;
    bool completeEnabled = false;
    Checkout([&](DialogUser& user) {
      ChoosePayPal(user);
      user.Click(IDC_CHECKOUT_PAYPAL_LOGIN);
      token = session().checkout.payPalSession;
      status = user.Text(IDC_CHECKOUT_STATUS);
      completeEnabled = ItemEnabled(user, IDC_CHECKOUT_PAYPAL_COMPLETE);
      user.Click(IDC_CHECKOUT_CANCEL);
    });
    // Both ways, step 1 produced a whole token and asked the shell to open its page once.
    ASSERT_EQ(token.size(), 16u) << browserOpens;
    const std::string address = StoreUrl(true, std::string(kPayPalPath) + "?session=" + token);
    ASSERT_EQ(opened, std::vector<std::string>{address}) << browserOpens;
    EXPECT_TRUE(completeEnabled) << browserOpens;
    if (browserOpens) {
      // The status line breaks with "\r\n" before the address, which is the line break an edit
      // control shows.
      EXPECT_EQ(status, "Status: The PayPal page was opened in your web browser:\r\n" + address);
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(status,
                "Status: Your web browser could not be opened. Open the PayPal page by hand:\r\n" + address);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text,
                "Your web browser could not be opened on the PayPal page. To log in to PayPal, open this "
                "address in your web browser:\r\n\r\n" +
                    address +
                    "\r\n\r\nAfter you approved the payment there, press \"2. Complete PayPal Purchase\".");
      EXPECT_EQ(messages[0].caption, "PayPal");
      // The whole style is compared, so the box has the exclamation icon and only an OK button.
      EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
    }
  }
  EXPECT_TRUE(Purchases().empty());
}

// The store charged the card but the reply never came: the agent finds the
// order in the account instead of inviting a second charge.
TEST_F(CheckoutTest, AChargeWithoutAReplyIsFoundInTheAccount) {
  StartAsPilot();
  AddTessaly();
  std::string checking;
  CheckoutFromMainWindow([&](DialogUser& user) {
    Card card;
    // The simulated store charges this card and then sends no reply.
    card.number = kCardChargeThenDrop;
    FillCard(user, card);
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
  });
  ASSERT_EQ(messages.size(), 1u);
  // The order was found in the account, so the customer gets an information message and not an
  // error.
  EXPECT_EQ(messages[0].caption, "Information");
  EXPECT_NE(messages[0].text.find("your Kestrum account shows the order"), std::string::npos);
  // The dialog ended with result 0, as after an approval, and the cart is empty.
  EXPECT_EQ(dialogs.Shown().back().result, 0);
  EXPECT_EQ(CartCount(session().vendor, session().cartContents), 0);
  EXPECT_TRUE(Owns("sc-tessalybay"));
  EXPECT_TRUE(ListHas("* Tessaly Bay Airfields & Fjords"));
  // The purchase reached the store once: no kept connection was there for
  // WinINet to send it again on.
  EXPECT_EQ(Purchases().size(), 1u);
  // The one purchase logged carries the card that was charged.
  for (const LoggedRequest& request : Purchases())
    EXPECT_NE(request.body.find("&cardnum=4000000000000259&"), std::string::npos);
}

TEST_F(CheckoutTest, NoOrderInTheAccountAllowsAnotherAttemptAndTheStoreIsReloaded) {
  StartAsPilot();
  AddTessaly();
  struct Case {
    const char* name;
    // Each case sets up a reply that is not an approval, or a dropped reply, before its checkout.
    std::function<void()> script;
  } cases[] = {
      {"empty", [] { sim::Script(kPurchasePath, "purchase", ""); }},
      {"web page",
       [] { sim::Script(kPurchasePath, "purchase", "<html><body>Service Unavailable</body></html>"); }},
      {"NUL bytes", [] { sim::Script(kPurchasePath, "purchase", std::string("\0approved|A1\0", 13)); }},
      {"1 MB", [] { sim::Script(kPurchasePath, "purchase", std::string(1 << 20, 'a')); }},
      {"dropped", [] { sim::Drop(kPurchasePath, "purchase"); }},
  };
  for (const Case& c : cases) {
    messages.clear();
    c.script();
    bool stayed = false, buttonEnabled = false;
    std::string result;
    // Counts every request to the store script, purchase lookups included.
    const std::size_t catalogsBefore = sim::Log("/v7udizaduv1.asp").size();
    const int code = Checkout(
        [&](DialogUser& user) {
          FillCard(user, Card());
          user.Click(IDC_CHECKOUT_PURCHASE_CARD);
          stayed = !user.Ended();
          // After no order was found the purchase button is enabled again for another try.
          buttonEnabled = ItemEnabled(user, IDC_CHECKOUT_PURCHASE_CARD);
          user.Click(IDC_CHECKOUT_CANCEL);
        },
        &result);
    EXPECT_TRUE(stayed) << c.name;
    EXPECT_TRUE(buttonEnabled) << c.name;
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(
        messages[0].text,
        "There was an unspecified error with this transaction, and your Kestrum account shows no order from "
        "it. You can try again, or contact support.")
        << c.name;
    // The purchases were asked for once more to look for the order.
    EXPECT_GT(sim::Log("/v7udizaduv1.asp").size(), catalogsBefore) << c.name;
    // A purchase was sent, so the main window reloads the store.
    EXPECT_EQ(code, -1) << c.name;
    EXPECT_EQ(CartCount(session().vendor, session().cartContents), 1) << c.name;
  }
  // None of the attempts bought the product.
  EXPECT_FALSE(Owns("sc-tessalybay"));
}

TEST_F(CheckoutTest, AnAccountThatCannotBeCheckedLeavesTheOutcomeOpen) {
  StartAsPilot();
  AddTessaly();
  // Kept to check that a failed account check does not change what the account was known to own.
  const std::vector<std::string> known = session().account.purchases;
  sim::Script(kPurchasePath, "purchase", "");
  // Makes the account check after the empty purchase reply fail.
  sim::Script("/v7udizaduv1.asp", "getpurchases", "Service Unavailable");
  bool stayed = false;
  std::string status;
  Checkout([&](DialogUser& user) {
    FillCard(user, Card());
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
    stayed = !user.Ended();
    status = user.Text(IDC_CHECKOUT_STATUS);
    user.Click(IDC_CHECKOUT_CANCEL);
  });
  EXPECT_TRUE(stayed);
  // The dialog stays open and the status says the outcome is unknown.
  EXPECT_EQ(status, "Status: The outcome of this purchase is unknown. Your account could not be checked.");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Purchase Outcome Unknown");
  EXPECT_NE(messages[0].text.find("your card may have been charged"), std::string::npos);
  // The message does not invite another attempt, since the card may already have been charged.
  EXPECT_EQ(messages[0].text.find("try again or"), std::string::npos);
  // The cart keeps the product while the outcome is unknown.
  EXPECT_EQ(CartCount(session().vendor, session().cartContents), 1);
  // What was known of the account still holds: a next attempt compares with it.
  EXPECT_TRUE(session().account.loggedIn);
  EXPECT_EQ(session().account.purchases, known);
}

// A purchase charged without a reply, whose account check then failed: the
// reload after Cancel finds the product owned, it leaves the cart, the
// Checkout label is counted again and the customer is told once. A product
// bought elsewhere leaves at the next reload with the partner it brought.
// The store trusts the agent here, so that its log shows what the agent
// itself sends.
TEST_F(CheckoutTest, AProductOwnedAtAReloadLeavesTheCart) {
  StartAsPilot();
  // The store accepts the agent's prices here, so a purchase sent is a purchase made.
  sim::TrustPrices(true);
  AddTessaly();
  // Every account check fails, so only the reload after Cancel can find the product owned.
  sim::Script("/v7udizaduv1.asp", "getpurchases", "Service Unavailable");
  CheckoutFromMainWindow([&](DialogUser& user) {
    Card card;
    card.number = kCardChargeThenDrop;
    FillCard(user, card);
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
    user.Click(IDC_CHECKOUT_CANCEL);
  });
  // The unknown outcome during checkout, then the cart update from the reload after Cancel.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].caption, "Purchase Outcome Unknown");
  EXPECT_EQ(messages[1].caption, "Cart Updated");
  EXPECT_EQ(messages[1].text,
            "These products were removed from your cart because they are already in your library:\r\n\r\n"
            "Tessaly Bay Airfields & Fjords");
  EXPECT_TRUE(Owns("sc-tessalybay"));
  EXPECT_EQ(CartCount(session().vendor, session().cartContents), 0);
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items");
  // With the cart empty, the Checkout button is disabled as well as counted at 0.
  EXPECT_FALSE(Enabled(IDC_CHECKOUT));
  // The purchase reached the store once; the reload did not send it again.
  EXPECT_EQ(Purchases().size(), 1u);

  // The ferry brings the tugs at its offer; the ferry is then bought
  // elsewhere, and the next reload takes both out and says so once.
  AddProduct("lr-harbour", "Lindqvist Harbour Tugs Vol. 1", "22.46", "03");
  // The last argument ties the ferry to the tugs, so the tugs leave the cart when the ferry does.
  ASSERT_EQ(AddToCart(session().vendor, session().account, session().catalog, session().cartContents,
                      "ship-nordkap", "MS Nordkap Coastal Ferry", "34.95", "", "03", "lr-harbour"),
            1);
  // A purchase made outside the agent, as another client would make it, so the agent learns of it
  // only at the next reload.
  auto elsewhere = std::make_unique<ServerRequest>();
  elsewhere->secure = 1;
  elsewhere->SetUrl(StoreUrl(true, kPurchasePath));
  elsewhere->SetBody(
      PurchaseBody("ship-nordkap|MS+Nordkap+Coastal+Ferry|34.95||2.45|calder|Calder+Simulation+Studios|03*",
                   "&cname=Robin+Pilot&cardnum=4111111111111111&expdate=0530&ccv=123", "$37.40"));
  elsewhere->Perform();
  messages.clear();
  RefreshStore(session());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "These products were removed from your cart because they are already in your library:\r\n\r\n"
            "MS Nordkap Coastal Ferry\r\n\r\nThese offers came with them and were removed too:\r\n\r\n"
            "Lindqvist Harbour Tugs Vol. 1");
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items");
  // The second reload finds nothing new to remove and adds no message.
  RefreshStore(session());
  EXPECT_EQ(messages.size(), 1u);
  // The list never shows an owned product but as owned.
  EXPECT_TRUE(ListHas("* MS Nordkap Coastal Ferry"));
  EXPECT_FALSE(ListHas("MS Nordkap Coastal Ferry"));
}

// An owned product that is in the cart when checkout starts (the account
// changed in the Login dialog, say) is never listed in the purchase.
TEST_F(CheckoutTest, ThePurchaseNeverListsAnOwnedProduct) {
  StartAsPilot();
  sim::TrustPrices(true);
  AddTessaly();
  // In the cart as a gift, then bought for the account: the AT-4 is owned.
  session().account.giftMode = true;
  // Added in gift mode so that an owned product can enter the cart; gift mode is turned off before
  // checkout.
  AddProduct("at4-tundra", "AT-4 Tundra Bush Trainer", "22.95", "01");
  session().account.giftMode = false;
  messages.clear();
  std::string summary;
  Checkout([&](DialogUser& user) {
    summary = user.Text(IDC_CHECKOUT_SUMMARY);
    FillCard(user, Card());
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
  });
  // The owned product is removed and reported before the dialog opens.
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "These products were removed from your cart because they are already in your library:\r\n\r\n"
            "AT-4 Tundra Bush Trainer");
  // The summary counts only the product that stays.
  EXPECT_EQ(summary, "Subtotal (1 item in cart):");
  const std::vector<LoggedRequest> log = Purchases();
  ASSERT_EQ(log.size(), 1u);
  // The body lists only the Tessaly record, with the same total as when it is alone in the cart.
  EXPECT_EQ(log[0].body,
            PurchaseBody(kTessalyRecord, "&cname=Robin+Pilot&cardnum=4111111111111111&expdate=0530&ccv=123",
                         "$21.35"));
}

// After "Purchase Outcome Unknown" the next press of the card button (or of
// PayPal's step 2) checks the account before anything is sent again: found,
// the purchase is done; not found, it is sent; the check failing, nothing
// is sent. The store trusts the agent, so its log shows every purchase sent.
TEST_F(CheckoutTest, AfterAnUnknownOutcomeTheAccountIsCheckedBeforeAnythingIsSentAgain) {
  struct Case {
    const char* name;
    bool charged;      // the first attempt bought the product
    int failedChecks;  // account checks that fail after the first attempt
    bool payPal;       // the second press is PayPal's step 2
    std::size_t purchases;
    bool done;
  } cases[] = {
      {"found", true, 1, false, 1, true},
      {"not found", false, 1, false, 2, true},
      {"check fails", false, 2, false, 1, false},
      {"found, PayPal", true, 1, true, 1, true},
      {"check fails, PayPal", false, 2, true, 1, false},
  };
  StartAsPilot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh simulated store with trusted prices again.
    sim::Reset();
    sim::TrustPrices(true);
    // The cart and checkout state are emptied so that no unknown outcome from the case before
    // carries over.
    ClearCart(session().cartContents);
    session().checkout = CheckoutState();
    // Reloads the account's purchases from the reset store, so "found" can only come from this
    // case's own charge.
    ASSERT_GE(RequestPurchases(session().vendor, session().account), 0);
    AddTessaly();
    messages.clear();
    // Uncharged cases get an empty reply, which leaves the outcome unknown without a purchase.
    if (!c.charged) sim::Script(kPurchasePath, "purchase", "");
    // With one failed check only the check after the first attempt fails. With two, the check
    // before the second press fails too.
    sim::Script("/v7udizaduv1.asp", "getpurchases", "Service Unavailable", c.failedChecks);
    bool ended = false;
    Checkout([&](DialogUser& user) {
      Card card;
      card.number = c.charged ? kCardChargeThenDrop : kCardApproved;
      FillCard(user, card);
      user.Click(IDC_CHECKOUT_PURCHASE_CARD);
      // Stops here if the first press already ended the dialog.
      if (user.Ended()) return;
      if (c.payPal) {
        ChoosePayPal(user);
        // Scripted only now, so step 1 gets a whole 16-character token and step 2 can be pressed.
        sim::Script(kPayPalPath, "", "ok|ABCDEFGHJKLMNPQR");
        user.Click(IDC_CHECKOUT_PAYPAL_LOGIN);
        user.Click(IDC_CHECKOUT_PAYPAL_COMPLETE);
      } else {
        FillCard(user, Card());
        user.Click(IDC_CHECKOUT_PURCHASE_CARD);
      }
      ended = user.Ended();
      if (!ended) user.Click(IDC_CHECKOUT_CANCEL);
    });
    // A found order sends nothing more, a missing one is sent a second time, and a failed check
    // sends nothing.
    EXPECT_EQ(Purchases().size(), c.purchases);
    EXPECT_EQ(ended, c.done);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].caption, "Purchase Outcome Unknown");
    if (c.done) {
      EXPECT_EQ(messages[1].caption, "Information");
      EXPECT_EQ(CartCount(session().vendor, session().cartContents), 0);
    } else {
      // A failed second check ends in a second unknown-outcome message, and the cart keeps the
      // product.
      EXPECT_EQ(messages[1].caption, "Purchase Outcome Unknown");
      EXPECT_EQ(messages[1].text,
                "The outcome of your last purchase is still unknown: your Kestrum account could not be "
                "checked, so nothing was sent, and your card was not charged again. Please try again "
                "shortly, or contact support.");
      EXPECT_EQ(CartCount(session().vendor, session().cartContents), 1);
    }
  }
}

// The demo store's bundle, bought by an account that owns none of it: the
// AT-4 on sale goes in at its sale price, and the strict store takes the
// order at its own prices.
TEST_F(CheckoutTest, TheDemoBundleIsBoughtAtTheStoresOwnPrices) {
  // Logs in with an account that owns none of the bundle's products.
  StartAsPilot("newcomer@example.com", "Harbour42");
  ASSERT_EQ(AddToCart(session().vendor, session().account, session().catalog, session().cartContents,
                      "bndl-bushpack", "Bush Flying Complete Pack", "39.92", "", "01", ""),
            1);
  const int code = Checkout([&](DialogUser& user) {
    FillCard(user, Card());
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
  });
  // 15 is the length of the approval reply. The reply is printed if the code differs.
  EXPECT_EQ(code, 15) << session().checkout.purchaseReply;
  const std::vector<LoggedRequest> log = Purchases();
  ASSERT_EQ(log.size(), 1u);
  // Each bundle entry carries the bundle id in its fourth field and a tax of 0.00.
  EXPECT_NE(log[0].body.find("&productlist=at4-tundra|AT-4+Tundra+Bush+Trainer|22.95|bndl-bushpack|0.00|"),
            std::string::npos)
      << log[0].body;
  EXPECT_NE(log[0].body.find("*sc-tessalybay|Tessaly+Bay+Airfields+%26+Fjords|15.96|bndl-bushpack|0.00|"),
            std::string::npos)
      << log[0].body;
  // 22.95 + 15.96 = 38.91, the sum of the entries' prices and not the 39.92 given to AddToCart.
  EXPECT_NE(log[0].body.find("&total=$38.91"), std::string::npos) << log[0].body;
}

TEST_F(CheckoutTest, EscapedAccountDataBuysAndTheTermsLinkOpensTheTerms) {
  // The email and password hold '+', '%', '&' and '=', which must be escaped in a form body.
  StartAsPilot("ann+sims@example.com", "P+ss%w&rd=1");
  AddTessaly();
  const int code = Checkout([&](DialogUser& user) {
    // The terms link goes through the shell hook and is recorded in opened.
    user.ClickLink(IDC_CHECKOUT_TERMS);
    Card card;
    // A name with '&', which would split a form field if it were sent unescaped.
    card.name = "Ann & Co";
    FillCard(user, card);
    user.Click(IDC_CHECKOUT_PURCHASE_CARD);
  });
  EXPECT_EQ(code, 15);
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened[0], StoreUrl(true, "/view.asp?page=tos"));
  const std::vector<LoggedRequest> log = Purchases();
  ASSERT_EQ(log.size(), 1u);
  // '+' is sent as %2B, '%' as %25, '&' as %26 and '=' as %3D, while '@' stays as it is.
  EXPECT_NE(log[0].body.find("&email=ann%2Bsims@example.com&password=P%2Bss%25w%26rd%3D1&productlist="),
            std::string::npos)
      << log[0].body;
  // The name's spaces become '+', and its '&' becomes %26.
  EXPECT_NE(log[0].body.find("&cname=Ann+%26+Co&"), std::string::npos);
  // The stored reply shows the purchase was approved despite the escaped fields.
  EXPECT_EQ(session().checkout.purchaseReply, "approved|A12345");
}

}  // namespace
