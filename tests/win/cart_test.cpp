// The cart against storesim through the real main window and dialogs: Add to
// Cart / Remove, Bundle Pricing, bundles, coupons with dialog 113, the cart
// dialog 1049, the checkout sequence and logout.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "account/credential_cipher.h"
#include "agent_fixture.h"
#include "app/product_page.h"
#include "base/app_message_box.h"
#include "base/settings.h"
#include "cart/cart.h"
#include "net/reply_text.h"
#include "product/product_panel.h"
#include "resource.h"
#include "sim_control.h"

namespace {

using Texts = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// Paths that sim::Script and sim::Log are keyed on for the catalog request and the coupon request.
const char kCatalogPath[] = "/v7udizaduv1.asp";
const char kCouponPath[] = "/k7coupon1.asp";

// Fields after categories follow the constructor order: hidden, sale price, summary, support URL,
// bundle offer. Dearer Sale's sale price is above its list price, Main With Partner's offer names
// Partner Product, and Capital Bundle's id is BNDL- in capitals.
std::vector<TestProduct> CartCatalog() {
  return {
      {"a1-alpha", "Alpha Trainer", "19.99", "Aircraft"},
      {"b2-bravo", "Bravo Scenery", "14.99", "Scenery"},
      {"sale-one", "Sale Product", "14.99", "Scenery", "No", "9.99"},
      {"sale-high", "Dearer Sale", "15.00", "Scenery", "No", "16.00"},
      {"p1-main", "Main With Partner", "20.00", "Ships", "No", "", "", "", "15|p2-part"},
      {"p2-part", "Partner Product", "10.00", "Ships"},
      // at4-tundra is owned by the demo account.
      {"bndl-trio", "Trio Bundle", "30.00", "Bundles", "No", "", "", "", "25|a1-alpha,b2-bravo,at4-tundra"},
      {"BNDL-caps", "Capital Bundle", "12.00", "Bundles"},
      {"ten-even", "Ten Dollars", "10.00", "Aircraft"},
      {"five-half", "Five Fifty", "5.50", "Aircraft"},
  };
}

// The cart-entry fields the tests compare, all as strings; the stream operator lets gtest print
// both sides of a mismatch.
struct ShownEntry {
  std::string id, price, tax, couponCode, bundleRef;
  bool operator==(const ShownEntry& o) const {
    return id == o.id && price == o.price && tax == o.tax && couponCode == o.couponCode &&
           bundleRef == o.bundleRef;
  }
};

std::ostream& operator<<(std::ostream& out, const ShownEntry& e) {
  return out << "{" << e.id << " " << e.price << " " << e.tax << " " << e.couponCode << " " << e.bundleRef
             << "}";
}

// Same style-bit test as AgentTest::Visible, applied to an item of an open dialog.
bool ItemVisible(const DialogUser& user, int id) {
  return (GetWindowLongA(user.Item(id), GWL_STYLE) & WS_VISIBLE) != 0;
}

class CartTest : public AgentTest {
 protected:
  // Logged in as the demo account (which owns at4-tundra) over the test catalog.
  void StartLoggedIn(const std::string& taxRate = "0.0825",
                     const std::vector<TestProduct>& catalog = CartCatalog()) {
    // Stored credentials make the agent log in during start-up; the password is stored enciphered,
    // as the program itself keeps it.
    ASSERT_EQ(WriteSetting("email", "pilot@example.com"), 1);
    ASSERT_EQ(WriteSetting("password", CredentialCipher("Tailwind88", CipherDirection::kEncipher)), 1);
    sim::Script(kCatalogPath, "catalog", TestCatalog(catalog));
    StartAgent();
    ASSERT_TRUE(session().account.loggedIn);
    // The rate is set only after start-up, so it is the rate every later cart entry uses: 20.00 ×
    // 0.0825 = 1.65. Clearing dialogs and messages means tests count only what they cause
    // themselves.
    session().account.taxRate = taxRate;
    dialogs.Clear();
    messages.clear();
  }

  // Clears selection and focus from every row (-1), then selects and focuses the row with this
  // exact title; the pump lets the list notification redraw the panel. FAIL and ASSERT leave only
  // this helper, not the calling test.
  void Select(const std::string& title) {
    const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
    const Rows rows = ListRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
      if (rows[row][0] != title) continue;
      ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      Pump();
      ASSERT_EQ(ControlText(IDC_PRODUCT_TITLE), title);
      return;
    }
    FAIL() << "no row " << title;
  }

  void Add(const std::string& id, const std::string& title, const std::string& price,
           const std::string& bundleRef = "") {
    // Calls AddToCart directly rather than pressing the button, so no upgrade lookup is sent and
    // no message is shown; the entry has no coupon and type "01".
    ASSERT_EQ(AddToCart(session().vendor, session().account, session().catalog, session().cartContents, id,
                        title, price, "", "01", bundleRef),
              kCartAdded)
        << id;
  }

  std::vector<ShownEntry> Entries() {
    std::vector<ShownEntry> entries;
    // Empty slots are skipped, so entries come back in slot order without gaps.
    for (const CartEntry& e : session().cartContents.cart)
      if (e.productId[0])
        entries.push_back(
            {FieldText(e.productId), e.price, e.tax, FieldText(e.couponCode), FieldText(e.bundleRef)});
    return entries;
  }

  static Texts CouponBodies() {
    Texts bodies;
    // Every logged coupon request body, oldest first.
    for (const LoggedRequest& request : sim::Log(kCouponPath)) bodies.push_back(request.body);
    return bodies;
  }

  // The code must be passed as the store receives it, upper-cased and form-escaped.
  static std::string CouponBody(const std::string& productId, const std::string& code) {
    return "email=pilot@example.com&password=Tailwind88&vendorid=calder&productid=" + productId +
           "&coupon=" + code + "&version=2.11&qs=2";
  }

  // Apply Coupon, typing code into dialog 113 (answering "Enter Manually").
  void ApplyTypedCoupon(const std::string& code) {
    // IDNO on the coupon-type question picks manual entry, which opens the coupon dialog that the
    // queued action types into and submits.
    answers = {IDNO};
    dialogs.Answer(IDD_COUPON, [code](DialogUser& user) {
      user.Type(IDC_COUPON_CODE, code);
      user.Click(IDC_COUPON_SUBMIT);
    });
    Command(IDC_APPLY_COUPON);
  }

  void ApplyLookedUpCoupon() {
    // IDYES picks the automatic lookup, which opens no dialog.
    answers = {IDYES};
    Command(IDC_APPLY_COUPON);
  }

  // Opens the cart through the Checkout button and runs actions in it.
  INT_PTR Checkout(DialogActions actions) {
    // Returns the result of the first dialog this call showed, or -1 if it showed none, as with an
    // empty cart.
    dialogs.Answer(IDD_CART, std::move(actions));
    const std::size_t before = dialogs.Shown().size();
    Command(IDC_CHECKOUT);
    return dialogs.Shown().size() > before ? dialogs.Shown()[before].result : -1;
  }
};

TEST_F(CartTest, AddToCartLooksForAnUpgradeAddsAndRemoves) {
  StartLoggedIn("0.07");
  Select("Alpha Trainer");
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items");
  Command(IDC_ADD_TO_CART);
  // The silent upgrade lookup went first and its refusal showed nothing.
  EXPECT_EQ(CouponBodies(), Texts{CouponBody("a1-alpha", "auto")});
  EXPECT_TRUE(messages.empty());
  // Tax at 0.07: 19.99 × 0.07 = 1.3993, held as "1.40".
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"a1-alpha", "19.99", "1.40", "", ""}}));
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($19.99)");
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (1) Items");
  EXPECT_TRUE(Enabled(IDC_CHECKOUT));
  EXPECT_TRUE(session().page.selected.inCart);

  // A product on sale goes in at its sale price.
  Select("Sale Product");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($9.99)");
  Command(IDC_ADD_TO_CART);
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($9.99)");
  // 9.99 × 0.07 = 0.6993, held as "0.70".
  EXPECT_EQ(Entries().back(), (ShownEntry{"sale-one", "9.99", "0.70", "", ""}));

  // A sale price above the list price is not taken.
  Select("Dearer Sale");
  Command(IDC_ADD_TO_CART);
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($15.00)");
  EXPECT_EQ(Entries().back().price, "15.00");
  // The second press takes Dearer Sale back out, leaving Alpha and Sale Product.
  Command(IDC_ADD_TO_CART);

  Select("Alpha Trainer");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($19.99)");
  Command(IDC_ADD_TO_CART);
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($19.99)");
  // Removing Alpha leaves only Sale Product, so the count drops to 1.
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (1) Items");
  Select("Sale Product");
  Command(IDC_ADD_TO_CART);
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($9.99)");
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items");
  EXPECT_FALSE(Enabled(IDC_CHECKOUT));
  EXPECT_FALSE(session().cartContents.cartHasItems);
}

TEST_F(CartTest, BundlePricingBringsThePartnerAndRemovingTheProductTakesItAlong) {
  StartLoggedIn();
  Select("Main With Partner");
  // The box is shown because this product's record has a bundle offer.
  ASSERT_TRUE(Visible(IDC_BUNDLE_PRICING));
  CheckDlgButton(window, IDC_BUNDLE_PRICING, BST_CHECKED);
  Command(IDC_BUNDLE_PRICING);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "When you select Add to Cart we will also add Partner Product at a discounted price of $8.50. "
            "Note that if you remove Main With Partner from your cart Partner Product will also be removed.");
  EXPECT_EQ(messages[0].caption, "Important Cart Information");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));

  // The partner already in the cart on its own makes way for the offer.
  Add("p2-part", "Partner Product", "10.00");
  Command(IDC_ADD_TO_CART);
  // The product took the first free slot before the partner left slot 0.
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"p2-part", "8.50", "0.70", "", ""},
                                                {"p1-main", "20.00", "1.65", "", "p2-part"}}));
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (2) Items");
  // The second press removes the product, and its partner entry goes with it.
  Command(IDC_ADD_TO_CART);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items");

  // Without the box the product still names its partner.
  CheckDlgButton(window, IDC_BUNDLE_PRICING, BST_UNCHECKED);
  Command(IDC_BUNDLE_PRICING);
  // Unchecking shows no further message; the count stays at 1.
  EXPECT_EQ(messages.size(), 1u);
  Command(IDC_ADD_TO_CART);
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"p1-main", "20.00", "1.65", "", "p2-part"}}));
  EXPECT_EQ(CartState(session().vendor, session().cartContents, "p1-main"), 2);
}

// at4-tundra is owned, so only Alpha and Bravo can be components.
TEST_F(CartTest, ABundleGoesInAsTheComponentsNotOwnedAndNeverTwice) {
  StartLoggedIn();
  Add("b2-bravo", "Bravo Scenery", "14.99");
  Select("Trio Bundle");
  Command(IDC_ADD_TO_CART);
  EXPECT_TRUE(CouponBodies().empty()) << "bundles take no coupons, so none is looked up";
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($30.00)");
  // Bravo was in the cart on its own: it stays there once, at its own price.
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"b2-bravo", "14.99", "1.24", "", ""},
                                                {"a1-alpha", "14.99", "1.24", "", "bndl-trio"}}));
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (2) Items");
  EXPECT_EQ(CartState(session().vendor, session().cartContents, "bndl-trio"), 1);
  // Removing the bundle takes only its own entries; Bravo, added on its own, stays.
  Command(IDC_ADD_TO_CART);
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"b2-bravo", "14.99", "1.24", "", ""}}));
  EXPECT_EQ(CartState(session().vendor, session().cartContents, "bndl-trio"), 0);
}

TEST_F(CartTest, TypedCouponSetsThePriceAndStaysWithItsProduct) {
  StartLoggedIn();
  Select("Alpha Trainer");
  sim::Script(kCouponPath, "", "success|7.50");
  ApplyTypedCoupon("save10");
  ASSERT_EQ(dialogs.Templates(), std::vector<int>{IDD_COUPON});
  // "save10" was typed, yet "SAVE10" was sent: the code is upper-cased before the request.
  EXPECT_EQ(CouponBodies(), Texts{CouponBody("a1-alpha", "SAVE10")});
  // The coupon-type question first, then the success notice.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(
      messages[0].text,
      "Would you like us to auto-lookup an available coupon or enter one manually?\r\n\r\n"
      "Note: Auto-Lookup applies only to upgrade discounts that are associated with a previous purchase.");
  EXPECT_EQ(messages[0].caption, "Select Coupon Type");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONQUESTION | MB_YESNOCANCEL));
  EXPECT_EQ(messages[1].text,
            "The selected coupon has successfully been applied. Your new price of $7.50 has been set for "
            "the selected product.");
  EXPECT_EQ(messages[1].caption, "Coupon Successfully Applied");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($7.50)");

  // Another product shown has no coupon, so adding it looks for an upgrade.
  Select("Bravo Scenery");
  // The coupon belongs to Alpha alone; Bravo shows no code.
  EXPECT_EQ(session().page.selected.couponCode, "");
  Command(IDC_ADD_TO_CART);
  EXPECT_EQ(CouponBodies().back(), CouponBody("b2-bravo", "auto"));
  EXPECT_EQ(Entries().back(), (ShownEntry{"b2-bravo", "14.99", "1.24", "", ""}));

  // Back on Alpha the coupon is still applied, and no lookup runs.
  Select("Alpha Trainer");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($7.50)");
  const std::size_t requests = CouponBodies().size();
  Command(IDC_ADD_TO_CART);
  // A product that already holds a coupon sends no upgrade lookup when it is added.
  EXPECT_EQ(CouponBodies().size(), requests);
  // 7.50 × 0.0825 = 0.61875, held as "0.62".
  EXPECT_EQ(Entries().back(), (ShownEntry{"a1-alpha", "7.50", "0.62", "SAVE10", ""}));
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($7.50)");
}

TEST_F(CartTest, CouponForAProductInTheCartReplacesItsEntry) {
  StartLoggedIn();
  Select("Main With Partner");
  CheckDlgButton(window, IDC_BUNDLE_PRICING, BST_CHECKED);
  Command(IDC_ADD_TO_CART);
  ASSERT_EQ(Entries().size(), 2u);
  messages.clear();
  sim::Script(kCouponPath, "", "success|7.50");
  ApplyTypedCoupon("SAVE10");
  // One entry replaces both: the main product at the coupon price keeps its partner reference, and
  // the partner entry is gone.
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"p1-main", "7.50", "0.62", "SAVE10", "p2-part"}}));
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($7.50)");
  EXPECT_EQ(messages.back().text,
            "The selected coupon has successfully been applied. Your new price of $7.50 is now reflected in "
            "the cart.");
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (1) Items");
}

TEST_F(CartTest, CouponForAComponentOfABundleInTheCartKeepsTheBundleWhole) {
  StartLoggedIn();
  Select("Trio Bundle");
  Command(IDC_ADD_TO_CART);
  const std::vector<ShownEntry> bundle = Entries();
  ASSERT_EQ(bundle.size(), 2u);
  Select("Alpha Trainer");
  messages.clear();
  sim::Script(kCouponPath, "", "success|7.50");
  ApplyTypedCoupon("SAVE10");
  // The bundle's entries stay exactly as they were, even though Alpha's panel price is now 7.50.
  EXPECT_EQ(Entries(), bundle);
  EXPECT_EQ(messages.back().text,
            "The selected coupon has successfully been applied. Your new price of $7.50 has been set for the "
            "selected product. It is in your cart as part of a bundle, which keeps its bundle price.");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($7.50)");
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (2) Items");
}

// A typed coupon's price, as the button shows it, is what the cart takes, and
// the button still shows it after the cart dialog: below a sale price, and
// written without cents ("5" is held as "5.00", the form the cart takes).
TEST_F(CartTest, ACouponsPriceIsWhatTheButtonShowsAndTheCartTakes) {
  const struct {
    const char* title;
    const char* id;
    const char* reply;
    const char* price;
    const char* tax;
  } cases[] = {
      {"Sale Product", "sale-one", "success|7.50", "7.50", "0.62"},
      {"Alpha Trainer", "a1-alpha", "success|5", "5.00", "0.41"},
  };
  StartLoggedIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Select(c.title);
    sim::Script(kCouponPath, "", c.reply);
    ApplyTypedCoupon("SAVE10");
    EXPECT_EQ(ControlText(IDC_ADD_TO_CART), std::string("Add to Cart ($") + c.price + ")");
    Command(IDC_ADD_TO_CART);
    EXPECT_EQ(Entries().back(), (ShownEntry{c.id, c.price, c.tax, "SAVE10", ""}));
    // Closing the cart dialog redraws the panel, and the button must still show the coupon price
    // afterwards.
    Checkout([](DialogUser& user) { user.Click(IDC_CART_CLOSE); });
    EXPECT_EQ(ControlText(IDC_ADD_TO_CART), std::string("Remove ($") + c.price + ")");
  }
}

// The panel may be drawn again while the success message is open (a download
// that ends then redraws it): the coupon is already the product's.
TEST_F(CartTest, ACouponIsTheProductsBeforeItsMessageIsShown) {
  StartLoggedIn();
  Select("Alpha Trainer");
  sim::Script(kCouponPath, "", "success|7.50");
  // Replaces the fixture's hook, so these boxes are neither recorded nor answered from answers.
  // The success box forces a full redraw of the page while it is open; shownListItem -1 makes
  // ShowProductPage draw again instead of skipping.
  SetMessageBoxHook([this](HWND, const std::string&, const std::string& caption, UINT) {
    if (caption == "Select Coupon Type") return IDNO;
    session().catalog.shownListItem = -1;
    ShowProductPage(session());
    return IDOK;
  });
  dialogs.Answer(IDD_COUPON, [](DialogUser& user) {
    user.Type(IDC_COUPON_CODE, "SAVE10");
    user.Click(IDC_COUPON_SUBMIT);
  });
  Command(IDC_APPLY_COUPON);
  // Another forced redraw after the command proves the coupon outlives redraws from outside.
  session().catalog.shownListItem = -1;
  ShowProductPage(session());
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($7.50)");
  EXPECT_EQ(session().page.selected.couponCode, "SAVE10");
}

// A coupon above the sale price never raises what the cart charges.
TEST_F(CartTest, ACouponAboveTheSalePriceLeavesTheSalePriceInTheCart) {
  StartLoggedIn();
  Select("Sale Product");
  Command(IDC_ADD_TO_CART);
  ASSERT_EQ(Entries().back().price, "9.99");
  messages.clear();
  sim::Script(kCouponPath, "", "success|12.00");
  ApplyTypedCoupon("SAVE10");
  // The code is recorded, but the 12.00 coupon price would raise the charge, so 9.99 stays; 9.99 ×
  // 0.0825 = 0.824, held as "0.82".
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"sale-one", "9.99", "0.82", "SAVE10", ""}}));
  EXPECT_EQ(messages.back().text,
            "The selected coupon has successfully been applied. Your new price of $9.99 is now reflected in "
            "the cart.");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($9.99)");
}

TEST_F(CartTest, LookedUpCouponAppliesPriceAndCode) {
  StartLoggedIn();
  Select("Bravo Scenery");
  // Added directly, so the lookup below is the only coupon request.
  Add("b2-bravo", "Bravo Scenery", "14.99");
  sim::Script(kCouponPath, "", "success|19.00");
  ApplyLookedUpCoupon();
  EXPECT_EQ(CouponBodies(), Texts{CouponBody("b2-bravo", "auto")});
  // A price without a code: the price changes, nothing is shown, the cart stays.
  EXPECT_EQ(session().page.selected.price, "19.00");
  // Only the coupon-type question was shown.
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"b2-bravo", "14.99", "1.24", "", ""}}));

  sim::Script(kCouponPath, "", "success|12.00*UPG123");
  ApplyLookedUpCoupon();
  // The code-carrying reply replaces the entry: 12.00 × 0.0825 = 0.99.
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"b2-bravo", "12.00", "0.99", "UPG123", ""}}));
  EXPECT_EQ(messages.back().caption, "Coupon Successfully Applied");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($12.00)");
  // The lookup path never opens the coupon dialog.
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(CartTest, UpgradeFoundByAddToCartIsAnnouncedAndKept) {
  StartLoggedIn();
  Select("Ten Dollars");
  sim::Script(kCouponPath, "", "success|6.40*RIV-UP");
  // The button's own upgrade lookup finds a coupon this time, so the product goes in at the coupon
  // price: 6.40 × 0.0825 = 0.528, held as "0.53".
  Command(IDC_ADD_TO_CART);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "We were able to locate an upgrade/bundle coupon for you. The new discounted price of $6.40 has "
            "been set for the selected product.");
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"ten-even", "6.40", "0.53", "RIV-UP", ""}}));
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($6.40)");
}

TEST_F(CartTest, BadCouponRepliesAndCodesShowThePartsMessages) {
  const std::string error = "There was an error applying the selected coupon.";
  const std::string invalid = "The selected coupon has an invalid configuration. Please contact support.";
  struct Case {
    const char* name;
    std::string reply;  // scripted reply; empty: the store's own
    std::string code;   // typed; "" for a look-up
    std::string message;
    std::string caption;
    bool sent;
  };
  // The NUL case is built with an explicit length of 17, so the bytes after the NUL reach the
  // reply; the large case is 2^20 zeros after the price.
  const Case cases[] = {
      {"refusal beginning We", "fail|We are sorry, that coupon has expired.", "OLD1",
       "We are sorry, that coupon has expired.", "Server Message", true},
      {"other refusal", "fail|Staff only", "STAFF",
       "There was an error applying the coupon. The message received from the server is:\r\n\r\nStaff only",
       "Server Message", true},
      {"price that is no number", "success|call us", "BROKEN", invalid, "Error", true},
      {"looked-up price that is no number", "success|12.50x*CODE", "", invalid, "Error", true},
      {"three parts", "success|7.50|more", "SAVE", error, "Error", true},
      {"empty reply", "", "SAVE", error, "Error", true},
      {"NUL byte", std::string("success|7.50\0junk", 17), "SAVE", error, "Error", true},
      {"1 MB reply", "success|7.50" + std::string(1 << 20, '0'), "SAVE", error, "Error", true},
      {"three-character code", "", "ABC", error, "Error", false},
  };
  StartLoggedIn();
  Select("Alpha Trainer");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset per case clears the request log, so CouponBodies counts only this case's request.
    sim::Reset();
    messages.clear();
    // A previous code is seeded, so the check below can tell which failures keep it (every error
    // except the invalid configuration) and which clear it.
    session().page.selected.couponCode = "OLDCODE";
    sim::Script(kCouponPath, "", c.reply);
    if (c.code.empty()) {
      ApplyLookedUpCoupon();
    } else {
      ApplyTypedCoupon(c.code);
    }
    EXPECT_EQ(CouponBodies().size(), c.sent ? 1u : 0u);
    // Each case shows the coupon-type question and then exactly one error box.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, c.message);
    EXPECT_EQ(messages[1].caption, c.caption);
    EXPECT_EQ(session().page.selected.price, "19.99");
    EXPECT_EQ(session().page.selected.couponCode, c.message == invalid ? "" : "OLDCODE");
    EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($19.99)");
  }
}

TEST_F(CartTest, CouponQuestionCancelledOrEmptyAndBundlesRefused) {
  StartLoggedIn();
  Select("Alpha Trainer");
  // Cancelling the question stops before any dialog opens.
  answers = {IDCANCEL};
  Command(IDC_APPLY_COUPON);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(dialogs.Shown().empty());

  answers = {IDNO};
  // Cancelling inside the dialog adds nothing after the question.
  dialogs.Answer(IDD_COUPON, [](DialogUser& user) { user.Click(IDC_COUPON_CANCEL); });
  Command(IDC_APPLY_COUPON);
  EXPECT_EQ(messages.size(), 2u);

  answers = {IDNO};
  dialogs.Answer(IDD_COUPON, [](DialogUser& user) { user.Click(IDC_COUPON_SUBMIT); });
  Command(IDC_APPLY_COUPON);
  // Submitting an empty code shows the question (index 2) and then the error (index 3), and sends
  // no request.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[3].text, "Please enter a valid coupon code.");
  EXPECT_EQ(messages[3].caption, "Error");
  EXPECT_TRUE(CouponBodies().empty());

  messages.clear();
  Select("Trio Bundle");
  // A bundle is refused before the coupon-type question appears.
  Command(IDC_APPLY_COUPON);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Coupons or vouchers cannot be applied to bundles.");
  EXPECT_EQ(messages[0].caption, "Coupon Error");

  // The bundle test of Apply Coupon is case-sensitive.
  messages.clear();
  // The capitalised BNDL- id is not taken for a bundle, so the question appears and is cancelled.
  Select("Capital Bundle");
  answers = {IDCANCEL};
  Command(IDC_APPLY_COUPON);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Select Coupon Type");
}

TEST_F(CartTest, CouponDialogShowsCapitalsLargeAndTakesTwentyFourCharacters) {
  StartLoggedIn();
  Select("Alpha Trainer");
  sim::Script(kCouponPath, "", "success|7.50");
  // Twenty-six lower-case letters; the edit keeps 24 and shows them upper-cased, and the echo
  // control mirrors the edit.
  const std::string code = "abcdefghijklmnopqrstuvwxyz";
  answers = {IDNO};
  std::string caption, prompt, typed, echo;
  bool centred = false;
  dialogs.Answer(IDD_COUPON, [&](DialogUser& user) {
    caption = [&] {
      char text[256] = {};
      GetWindowTextA(user.dialog(), text, sizeof text);
      return std::string(text);
    }();
    prompt = user.Text(IDC_COUPON_PROMPT);
    user.Type(IDC_COUPON_CODE, code);
    typed = user.Text(IDC_COUPON_CODE);
    echo = user.Text(IDC_COUPON_ECHO);
    RECT main = {}, dialog = {};
    GetWindowRect(window, &main);
    GetWindowRect(user.dialog(), &dialog);
    // Compares doubled centres (the sum of both edges), so a tolerance of 2 allows one pixel of
    // rounding either way.
    centred = std::abs((main.left + main.right) - (dialog.left + dialog.right)) <= 2 &&
              std::abs((main.top + main.bottom) - (dialog.top + dialog.bottom)) <= 2;
    user.Click(IDC_COUPON_SUBMIT);
  });
  Command(IDC_APPLY_COUPON);
  EXPECT_EQ(caption, "Enter a Coupon");
  EXPECT_EQ(
      prompt,
      "Coupon for Alpha Trainer... Please enter a coupon code below and select the Submit button. If the "
      "coupon is valid the price will be automatically adjusted.");
  EXPECT_EQ(typed, "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_EQ(echo, typed);
  EXPECT_TRUE(centred);
  // The whole code reaches the store and the cart.
  EXPECT_EQ(CouponBodies(), Texts{CouponBody("a1-alpha", typed)});
  Command(IDC_ADD_TO_CART);
  EXPECT_EQ(Entries(), (std::vector<ShownEntry>{{"a1-alpha", "7.50", "0.62", typed, ""}}));
}

TEST_F(CartTest, TypedCodeGoesToTheStoreEscaped) {
  StartLoggedIn();
  Select("Alpha Trainer");
  sim::Script(kCouponPath, "", "success|7.50");
  ApplyTypedCoupon("a&b=c+d%");
  // &, =, + and % are sent percent-escaped, while the code kept with the product is the raw
  // upper-cased text.
  EXPECT_EQ(CouponBodies(), Texts{CouponBody("a1-alpha", "A%26B%3DC%2BD%25")});
  EXPECT_EQ(session().page.selected.couponCode, "A&B=C+D%");
}

TEST_F(CartTest, CartDialogShowsEntriesTotalAndTaxNote) {
  StartLoggedIn();
  Add("ten-even", "Ten Dollars", "10.00");
  Add("five-half", "Five Fifty", "5.50");
  Rows rows;
  std::string total, caption;
  bool taxNote = false, giftBox = true;
  int selected = -1;
  // Proceed ends the cart dialog with 1; the checkout dialog that follows has no queued actions,
  // so the fixture cancels it.
  EXPECT_EQ(Checkout([&](DialogUser& user) {
              rows = ListViewRows(user.Item(IDC_CART_LIST), 2);
              total = user.Text(IDC_CART_TOTAL);
              taxNote = ItemVisible(user, IDC_CART_TAX_NOTE);
              giftBox = ItemVisible(user, IDC_CART_GIFT);
              selected = ListView_GetNextItem(user.Item(IDC_CART_LIST), -1, LVNI_SELECTED);
              char text[64] = {};
              GetWindowTextA(user.dialog(), text, sizeof text);
              caption = text;
              user.Click(IDC_CART_PROCEED);
            }),
            1);
  EXPECT_EQ(caption, "Your Cart");
  EXPECT_EQ(rows, (Rows{{"Ten Dollars", "10.00"}, {"Five Fifty", "5.50"}}));
  EXPECT_EQ(total, "Cart Total: $15.50");
  EXPECT_TRUE(taxNote);
  EXPECT_FALSE(giftBox);
  EXPECT_EQ(selected, 0);
  // The checkout dialog, cancelled here, shows the tax with its "$".
  EXPECT_EQ(session().cartContents.cartTaxText, "$1.28");
  EXPECT_DOUBLE_EQ(session().cartContents.cartTotal, 15.50);
  EXPECT_EQ(dialogs.Shown().back().owner, window);
  // Checkout was cancelled, so the sequence ends with the buttons refreshed.
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (2) Items");

  session().account.taxRate = "0";
  // After the rate drops to 0, the tax must be recomputed by hand before the dialog reads it.
  RecomputeCartTax(session().account, session().cartContents);
  EXPECT_EQ(Checkout([&](DialogUser& user) {
              taxNote = ItemVisible(user, IDC_CART_TAX_NOTE);
              user.Click(IDC_CART_CLOSE);
            }),
            0);
  EXPECT_FALSE(taxNote);
  // A zero tax is held as "0.00" without "$", and the tax note is hidden; Close ends the dialog
  // with 0.
  EXPECT_EQ(session().cartContents.cartTaxText, "0.00");
}

TEST_F(CartTest, RemoveInTheCartDialogTakesBundlesWholeAndEndsEmpty) {
  StartLoggedIn();
  Add("ten-even", "Ten Dollars", "10.00");
  Select("Trio Bundle");
  Command(IDC_ADD_TO_CART);
  // Ten Dollars, on its own, plus the bundle's Alpha and Bravo; at4-tundra is owned.
  ASSERT_EQ(Entries().size(), 3u);
  Rows afterBundle, afterLast;
  std::string totalAfterBundle, totalAfterLast;
  std::string taxAfterBundle;
  bool proceedShown = false, ended = false;
  EXPECT_EQ(Checkout([&](DialogUser& user) {
              const HWND list = user.Item(IDC_CART_LIST);
              // Bravo, a component of the bundle, is the third row.
              ListView_SetItemState(list, 2, LVIS_SELECTED, LVIS_SELECTED);
              // Row 0 is deselected because the dialog opens with the first row selected.
              ListView_SetItemState(list, 0, 0, LVIS_SELECTED);
              user.Click(IDC_CART_REMOVE);
              afterBundle = ListViewRows(list, 2);
              totalAfterBundle = user.Text(IDC_CART_TOTAL);
              taxAfterBundle = session().cartContents.cartTaxText;
              user.Click(IDC_CART_REMOVE);
              afterLast = ListViewRows(list, 2);
              totalAfterLast = user.Text(IDC_CART_TOTAL);
              proceedShown = ItemVisible(user, IDC_CART_PROCEED);
              user.Click(IDC_CART_PROCEED);
              ended = user.Ended();
            }),
            0);
  EXPECT_EQ(afterBundle, (Rows{{"Ten Dollars", "10.00"}}));
  EXPECT_EQ(totalAfterBundle, "Cart Total: $10.00");
  // Only Ten Dollars remains: 10.00 × 0.0825 = 0.825, held as "0.83".
  EXPECT_EQ(taxAfterBundle, "0.83");
  EXPECT_TRUE(afterLast.empty());
  EXPECT_EQ(totalAfterLast, "Cart Total: $0.00");
  EXPECT_FALSE(proceedShown);
  // With the cart empty, Proceed is hidden; the click still ends the dialog, with result 0.
  EXPECT_TRUE(ended);
  EXPECT_FALSE(session().cartContents.cartHasItems);
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items");
  EXPECT_FALSE(Enabled(IDC_CHECKOUT));
  // The bundle is still selected on the panel, and its button returns to the add state.
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($30.00)");

  // With the cart empty, Checkout opens nothing.
  const std::size_t shown = dialogs.Shown().size();
  Command(IDC_CHECKOUT);
  EXPECT_EQ(dialogs.Shown().size(), shown);
}

TEST_F(CartTest, RemoveOfATitleTwiceTakesTheFirstAndViewAccountKeepsTheCartOpen) {
  StartLoggedIn();
  Add("ten-even", "Same Title", "10.00");
  Add("five-half", "Same Title", "5.50");
  Rows rows;
  bool openAfterAccount = false;
  Checkout([&](DialogUser& user) {
    const HWND list = user.Item(IDC_CART_LIST);
    ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(list, 0, 0, LVIS_SELECTED);
    user.Click(IDC_CART_REMOVE);
    rows = ListViewRows(list, 2);
    user.Click(IDC_CART_VIEW_ACCOUNT);
    openAfterAccount = !user.Ended();
    user.Click(IDCANCEL);
  });
  // Row 1 was selected, yet the 10.00 entry went: removal matches by title and takes the first
  // entry with it.
  EXPECT_EQ(rows, (Rows{{"Same Title", "5.50"}}));
  // 5.50 × 0.0825 = 0.45375, held as "0.45".
  EXPECT_EQ(session().cartContents.cartTaxText, "0.45");
  EXPECT_TRUE(openAfterAccount);
}

TEST_F(CartTest, GiftModeAsksAndThenStaysOnShownAndLocked) {
  StartLoggedIn();
  Add("ten-even", "Ten Dollars", "10.00");
  // The box is reachable only before the main window finished initialising.
  session().windowInitialised = false;
  // The first gift confirmation is cancelled, which unticks the box; the second is confirmed,
  // which keeps it ticked.
  answers = {IDCANCEL, IDOK};
  bool afterCancel = true, afterOk = false;
  Checkout([&](DialogUser& user) {
    user.SetChecked(IDC_CART_GIFT, true);
    user.Click(IDC_CART_GIFT);
    afterCancel = user.Checked(IDC_CART_GIFT);
    user.SetChecked(IDC_CART_GIFT, true);
    user.Click(IDC_CART_GIFT);
    afterOk = user.Checked(IDC_CART_GIFT);
    user.Click(IDC_CART_CLOSE);
  });
  EXPECT_FALSE(afterCancel);
  EXPECT_TRUE(afterOk);
  EXPECT_TRUE(session().account.giftMode);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(
      messages[0].text,
      "Important! Are you sure you want to purchase all items in this cart as a gift? Gift voucher codes "
      "for each product will be provided that you can give to a recipient to redeem.\r\n\r\nPlease "
      "select OK to proceed as a gift purchase or Cancel to keep this as a regular purchase.");
  EXPECT_EQ(messages[0].caption, "Gift Cart Selected!");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_OKCANCEL));

  messages.clear();
  bool checked = false, enabled = true;
  // On the second opening with gift mode on, the box is ticked and disabled and one notice is
  // shown.
  Checkout([&](DialogUser& user) {
    checked = user.Checked(IDC_CART_GIFT);
    enabled = IsWindowEnabled(user.Item(IDC_CART_GIFT)) != FALSE;
  });
  EXPECT_TRUE(checked);
  EXPECT_FALSE(enabled);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Products Purchased as Gift!");
  EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_OK));
}

// The demo store's own catalog and coupons, nothing scripted.
TEST_F(CartTest, DemoStoreFindsTheUpgradeAndTakesItsCoupons) {
  ASSERT_EQ(WriteSetting("email", "pilot@example.com"), 1);
  ASSERT_EQ(WriteSetting("password", CredentialCipher("Tailwind88", CipherDirection::kEncipher)), 1);
  // No catalog is scripted, so the simulator serves the demo store's own catalog and coupon
  // replies.
  StartAgent();
  Select("Riverton Municipal 2026");
  Command(IDC_ADD_TO_CART);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "We were able to locate an upgrade/bundle coupon for you. The new discounted price of $14.95 has "
            "been set for the selected product.");
  // The demo account's own rate applies here: 14.95 × 0.07 = 1.0465, held as "1.05".
  EXPECT_EQ(Entries(),
            (std::vector<ShownEntry>{{"sc-riverton-2026", "14.95", "1.05", "RIVERTON-UPGRADE", ""}}));

  // The bundle brings only the scenery: the aircraft is owned.
  Select("Bush Flying Complete Pack");
  Command(IDC_ADD_TO_CART);
  // The scenery goes in at its bundle price of 15.96, with tax 15.96 × 0.07 = 1.1172, held as
  // "1.12".
  EXPECT_EQ(Entries().back(), (ShownEntry{"sc-tessalybay", "15.96", "1.12", "", "bndl-bushpack"}));

  Select("MS Nordkap Coastal Ferry");
  // Reset clears the request log, so the count at the end covers just the three typed coupons.
  sim::Reset();
  ApplyTypedCoupon("welcome");
  EXPECT_EQ(messages.back().caption, "Coupon Successfully Applied");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($9.95)");
  ApplyTypedCoupon("spring2024");
  EXPECT_EQ(messages.back().text, "We are sorry, but this coupon expired on 30 June 2024.");
  ApplyTypedCoupon("broken");
  EXPECT_EQ(messages.back().text,
            "The selected coupon has an invalid configuration. Please contact support.");
  EXPECT_EQ(CouponBodies().size(), 3u);
}

// Every price from the store is one a shop can charge: a price that is none
// (negative, endless, no number) never reaches the cart and the customer is
// told why; a sale price that is none is ignored; a price without cents
// goes in with them.
TEST_F(CartTest, StorePricesAreMoneyOrRefused) {
  StartLoggedIn("0.10", {
                            {"neg-list", "Negative List", "-5"},
                            {"inf-list", "Endless List", "inf"},
                            {"nan-list", "No Number List", "nan"},
                            {"big-list", "Huge List", "1e999"},
                            {"neg-sale", "Negative Sale", "14.99", "Aircraft", "No", "-5"},
                            {"nan-sale", "No Number Sale", "14.99", "Aircraft", "No", "nan"},
                            {"ten-flat", "Ten Flat", "10"},
                            {"nine-nine", "Nine Nine", "9.9"},
                            {"zero-cost", "Nothing Due", "0"},
                        });
  const struct {
    const char* title;
    const char* id;
    const char* price;  // nullptr: refused
  } cases[] = {
      {"Negative List", "neg-list", nullptr},  {"Endless List", "inf-list", nullptr},
      {"No Number List", "nan-list", nullptr}, {"Huge List", "big-list", nullptr},
      {"Negative Sale", "neg-sale", "14.99"},  {"No Number Sale", "nan-sale", "14.99"},
      {"Ten Flat", "ten-flat", "10.00"},       {"Nine Nine", "nine-nine", "9.90"},
      {"Nothing Due", "zero-cost", "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Select(c.title);
    messages.clear();
    // Refused prices leave nothing in the cart and explain why in one box; accepted prices go in
    // with two decimals, and a refused sale price falls back to the list price.
    Command(IDC_ADD_TO_CART);
    if (!c.price) {
      EXPECT_EQ(CartState(session().vendor, session().cartContents, c.id), 0);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text,
                std::string(c.title) +
                    " cannot be added to your cart: the store did not send a valid price for "
                    "it. Please try again later or contact support.");
      EXPECT_EQ(messages[0].caption, "Cart Error");
      continue;
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Entries().back().id, c.id);
    EXPECT_EQ(Entries().back().price, c.price);
    EXPECT_EQ(ControlText(IDC_ADD_TO_CART), std::string("Remove ($") + c.price + ")");
  }
  // Five products were accepted: both refused-sale products, Ten Flat, Nine Nine and Nothing Due.
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (5) Items");
  // The list shows the list price of a product whose sale price is refused.
  bool listed = false;
  for (const auto& row : ListRows())
    if (row[0] == "Negative Sale") listed = row[2] == "$14.99";
  EXPECT_TRUE(listed);

  // A coupon price that is none is the invalid configuration it always was.
  Select("Ten Flat");
  // A negative price, an infinite one, an exponent that overflows, and a price too large to charge
  // are each refused, and Ten Flat's entry keeps 10.00.
  for (const char* reply : {"success|-5", "success|inf", "success|0001e400", "success|1000000000"}) {
    SCOPED_TRACE(reply);
    messages.clear();
    sim::Script(kCouponPath, "", reply);
    ApplyTypedCoupon("SAVE10");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "The selected coupon has an invalid configuration. Please contact support.");
    for (const ShownEntry& entry : Entries()) {
      if (entry.id == "ten-flat") {
        EXPECT_EQ(entry.price, "10.00");
      }
    }
  }
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Remove ($10.00)");
}

// A bundle whose every component is in the cart already says so, and one with
// a component that has no price of its own is refused.
TEST_F(CartTest, BundlesThatCannotGoInSayWhy) {
  StartLoggedIn("0.10",
                {
                    {"a1-alpha", "Alpha Trainer", "19.99"},
                    {"b2-bravo", "Bravo Scenery", "14.99"},
                    {"r1-retired", "Retired Route", "legacy"},
                    {"bndl-both", "Both Pack", "30.00", "Bundles", "No", "", "", "", "25|a1-alpha,b2-bravo"},
                    {"bndl-one", "One Pack", "15.00", "Bundles", "No", "", "", "", "20|a1-alpha"},
                    {"bndl-old", "Old Pack", "15.00", "Bundles", "No", "", "", "", "20|b2-bravo,r1-retired"},
                });
  Select("Both Pack");
  // Both Pack puts in Alpha and Bravo.
  Command(IDC_ADD_TO_CART);
  ASSERT_EQ(Entries().size(), 2u);
  Select("One Pack");
  messages.clear();
  // One Pack's only component is already in the cart, so nothing is added.
  Command(IDC_ADD_TO_CART);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Every product of One Pack that you do not own is already in your cart.");
  EXPECT_EQ(ControlText(IDC_ADD_TO_CART), "Add to Cart ($15.00)");

  Select("Both Pack");
  Command(IDC_ADD_TO_CART);  // removes the pack
  ASSERT_TRUE(Entries().empty());
  Select("Old Pack");
  messages.clear();
  // Old Pack lists a component whose price is no number, so the whole pack is refused; even Bravo,
  // which has a price, stays out.
  Command(IDC_ADD_TO_CART);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Cart Error");
  EXPECT_TRUE(Entries().empty());
}

TEST_F(CartTest, LogoutEmptiesTheCart) {
  StartLoggedIn();
  Select("Alpha Trainer");
  Command(IDC_ADD_TO_CART);
  ASSERT_EQ(CartCount(session().vendor, session().cartContents), 1);
  // IDYES confirms the logout question.
  answers = {IDYES};
  Command(IDC_LOGOUT);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(ControlText(IDC_CHECKOUT), "Checkout (0) Items");
  EXPECT_FALSE(Enabled(IDC_CHECKOUT));
}

}  // namespace
