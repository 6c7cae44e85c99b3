/*
 * Checks the cart rules: money formatting and tax computed from text prices, which price texts
 * count as store prices, and the cart table where entries are added, found, summed and removed.
 * The CartWorld fixture wires a CartShop to its own catalog rows and owned set. Each test edits
 * those, then calls AddCartEntry or RemoveCartEntry through it and reads CartStateOf for the
 * shop's vendor id. A bundle is a catalog row whose offer holds a percent discount and component
 * ids; adding it places each component that is neither owned nor already in the cart as its own
 * discounted entry. Coupon reply parsing and the coupon request body close the file.
 */
#include "cart/cart_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "cart/coupon_rules.h"
#include "net/reply_text.h"

namespace {

TEST(CartMoney, RoundsHalvesUpAndWritesTwoDecimals) {
  struct Case {
    double amount;
    const char* text;
  };
  // 0.125 is an exact half and 0.825 has no exact binary form, yet both round up to the next cent.
  // Negatives keep their sign, and large amounts print without an exponent.
  const Case cases[] = {
      {0.125, "0.13"}, {19.9, "19.90"}, {1234.5, "1234.50"},        {0, "0.00"},
      {-1.5, "-1.50"}, {0.825, "0.83"}, {1e7 + 0.5, "10000000.50"},
  };
  for (const Case& c : cases) EXPECT_EQ(AmountText(RoundToCents(c.amount)), c.text) << c.amount;
  EXPECT_EQ(CountText(0), "0");
  EXPECT_EQ(CountText(1234567), "1234567");
}

TEST(CartMoney, TaxIsThePriceTimesTheRateInCents) {
  // 19.99 × 0.0825 = 1.649175, which rounds to 1.65. A rate that isn't a number gives 0.00.
  EXPECT_EQ(TaxText("19.99", "0.0825"), "1.65");
  EXPECT_EQ(TaxText("19.99", "no rate"), "0.00");
  EXPECT_EQ(TaxText("19.99", ""), "0.00");
  EXPECT_EQ(TaxText("1500.00", "0.07"), "105.00");
  // Unlike IsPriceText, the tax reads the leading number of a longer text: 9.99 × 0.10 = 0.999,
  // shown as 1.00.
  EXPECT_EQ(TaxText("9.99 and more", "0.10"), "1.00");
}

TEST(CartMoney, PriceTextsAreNumbersReadToTheirEnd) {
  struct Case {
    const char* text;
    bool price;
  };
  // A leading space and a minus sign are accepted, but trailing text or spaces are not. An
  // out-of-range value such as 1e999 is refused.
  const Case cases[] = {
      {"12.50", true},   {"0", true},       {"0.00", true}, {" 7.50", true}, {"-3", true}, {"abc", false},
      {"12.50x", false}, {"12.50 ", false}, {"", false},    {"0abc", false}, {".", false}, {"1e999", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPriceText(c.text), c.price) << '"' << c.text << '"';
}

TEST(CartMoney, StorePricesAreAmountsAShopCanCharge) {
  struct Case {
    const char* text;
    const char* held;  // empty: refused
  };
  // Store prices are stricter: no sign, no leading space, no inf, nan or hex, though an exponent
  // is fine. The amount after rounding to cents must stay below 1000000000, so 999999999.996 fails
  // once it becomes 1000000000.00. An accepted text is rewritten with two decimals, and a refused
  // one gives an empty text.
  const Case cases[] = {
      {"19.95", "19.95"},
      {"0", "0.00"},
      {"10", "10.00"},
      {"9.9", "9.90"},
      {".5", "0.50"},
      {"1e2", "100.00"},
      {"999999999.99", "999999999.99"},
      {"-5", ""},
      {"-0", ""},
      {"inf", ""},
      {"-inf", ""},
      {"nan", ""},
      {"1e999", ""},
      {"0001e400", ""},
      {"1000000000.00", ""},
      {"999999999.996", ""},
      {"call us", ""},
      {"12.50x", ""},
      {" 7.50", ""},
      {"+5", ""},
      {"0x10", ""},
      {".", ""},
      {"1e", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsStorePrice(c.text), c.held[0] != '\0') << '"' << c.text << '"';
    EXPECT_EQ(StorePriceText(c.text), c.held) << '"' << c.text << '"';
  }
  // AlonePrice takes the sale price only when it is a store price below the regular one, written
  // with two decimals. A regular price that is no store price gives an empty text, whatever the
  // sale price says.
  EXPECT_EQ(AlonePrice("14.95", "9.95"), "9.95");
  EXPECT_EQ(AlonePrice("14.95", "16"), "14.95");
  EXPECT_EQ(AlonePrice("14.95", "-5"), "14.95");
  EXPECT_EQ(AlonePrice("14.95", ""), "14.95");
  EXPECT_EQ(AlonePrice("10", "9.9"), "9.90");
  EXPECT_EQ(AlonePrice("legacy", "9.95"), "");
}

// The bundle offer is written as a discount, a '|', then the component ids separated by commas.
// Hidden defaults to "No".
CatalogRow Row(const std::string& id, const std::string& title, const std::string& price,
               const std::string& offer = "", const std::string& hidden = "No",
               const std::string& sale = "") {
  CatalogRow row = {};
  CopyField(row.productId, id);
  CopyField(row.title, title);
  CopyField(row.price, price);
  CopyField(row.hidden, hidden);
  CopyField(row.bundleOffer, offer);
  CopyField(row.salePrice, sale);
  return row;
}

// The fields, in order, are id, title, price, coupon code, the fixed "01" value and the bundle
// reference.
CartItem Item(const std::string& id, const std::string& price = "10.00", const std::string& bundleRef = "") {
  return {id, "Title of " + id, price, "", "01", bundleRef};
}

// A logged-in account of the vendor "calder" at a tax rate of 0.0825.
struct CartWorld {
  // The ownership lambda captures this and catalogRows points at rows, so a CartWorld must stay
  // where it was built. Tests build a fresh one per case rather than copying it.
  CartWorld() {
    shop.storeReady = true;
    shop.loggedIn = true;
    shop.taxRate = "0.0825";
    shop.vendorId = "calder";
    shop.vendorName = "Calder Simulation Studios";
    shop.catalogRows = &rows;
    shop.owns = [this](const std::string& id) { return owned.count(id) > 0; };
    // Trio and pair take 25 percent off. Gone names an id that has no row, bad has a discount that
    // isn't a number, and hid is hidden.
    rows = {Row("a1-alpha", "Alpha", "20.00"),
            Row("b2-bravo", "Bravo", "14.99"),
            Row("c3-charlie", "Charlie", "9.99"),
            Row("bndl-trio", "Trio", "0", "25|a1-alpha,b2-bravo,c3-charlie"),
            Row("bndl-pair", "Pair", "0", "25|a1-alpha,b2-bravo"),
            Row("bndl-gone", "Gone", "0", "10|x9-unknown"),
            Row("bndl-bad", "Bad", "0", "abc|a1-alpha"),
            Row("bndl-hid", "Hidden", "0", "10|a1-alpha", "Yes")};
  }

  int Add(const CartItem& item) { return AddCartEntry(cart, hasItems, shop, item); }
  bool Remove(const std::string& id) { return RemoveCartEntry(cart, hasItems, id); }
  // Bundle and product ids are looked up case-sensitively, for the vendor id set in shop.
  int State(const std::string& id) const { return CartStateOf(cart, "calder", id); }
  // Fills the cart with `count` plain entries.
  void FillWith(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(Add(Item("fill-" + std::to_string(i))), kCartAdded);
  }
  // Slots whose product id starts with NUL are free and are skipped, so ids come out in slot
  // order.
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const CartEntry& entry : cart)
      if (entry.productId[0]) ids.push_back(FieldText(entry.productId));
    return ids;
  }
  const CartEntry& Entry(const std::string& id) const {
    for (const CartEntry& entry : cart)
      if (FieldText(entry.productId) == id) return entry;
    // A missing id yields a shared empty entry, so tests can compare its texts with empty strings.
    static const CartEntry none{};
    return none;
  }

  std::vector<CatalogRow> rows;
  std::set<std::string> owned;
  CartShop shop;
  // Value-initialized, so every slot starts empty.
  CartSlots cart{};
  bool hasItems = false;
};

class CartTable : public ::testing::Test, public CartWorld {};

TEST_F(CartTable, AddRefusesWithTheResultOfTheFirstFailingCheck) {
  struct Case {
    const char* name;
    std::function<void(CartWorld&)> arrange;
    CartItem item;
    int result;
  };
  // Each case fails one check and expects its own result. 'hide' as a price, a 2-character id, a
  // 3-character title, a 17-character id and a 25-character code are all refused. With 19 entries,
  // a single add is refused as full.
  const Case cases[] = {
      {"store not ready", [](CartWorld& t) { t.shop.storeReady = false; }, Item("z1-zulu"), kCartNotReady},
      {"not logged in", [](CartWorld& t) { t.shop.loggedIn = false; }, Item("z1-zulu"), kCartNotLoggedIn},
      {"hidden price", [](CartWorld&) {}, Item("z1-zulu", "hide"), kCartHiddenPrice},
      {"short id", [](CartWorld&) {}, Item("z1"), kCartInvalid},
      {"short title", [](CartWorld&) {}, {"z1-zulu", "Zed", "10.00", "", "01", ""}, kCartInvalid},
      {"already in", [](CartWorld& t) { t.Add(Item("z1-zulu")); }, Item("z1-zulu"), kCartAlreadyIn},
      {"19 entries", [](CartWorld& t) { t.FillWith(19); }, Item("z1-zulu"), kCartFull},
      {"owned", [](CartWorld& t) { t.owned.insert("z1-zulu"); }, Item("z1-zulu"), kCartOwned},
      {"id too long for its field", [](CartWorld&) {}, Item(std::string(17, 'k')), kCartInvalid},
      {"code too long for its field",
       [](CartWorld&) {},
       {"z1-zulu", "Zulu", "10.00", std::string(25, 'C'), "01", ""},
       kCartInvalid},
  };
  // Each case uses a fresh CartWorld rather than the fixture's, so arrangements do not carry over.
  for (const Case& c : cases) {
    CartWorld t;
    c.arrange(t);
    const std::vector<std::string> before = t.Ids();
    EXPECT_EQ(t.Add(c.item), c.result) << c.name;
    // A refused add leaves the cart's ids as they were.
    if (c.result != kCartAlreadyIn) EXPECT_EQ(t.Ids(), before) << c.name;
  }
}

TEST_F(CartTable, EntriesCarryTheirTaxVendorAndTexts) {
  // 19.99 × 0.0825 rounds to 1.65. Coupon, vendor id, vendor name and bundle reference are copied
  // into fixed fields, and an entry carrying a bundle reference reads as state 2.
  ASSERT_EQ(Add({"a1-alpha", "Alpha", "19.99", "SAVE10", "01", "b2-bravo"}), kCartAdded);
  EXPECT_TRUE(hasItems);
  const CartEntry& entry = Entry("a1-alpha");
  EXPECT_EQ(entry.price, "19.99");
  EXPECT_EQ(entry.tax, "1.65");
  EXPECT_EQ(FieldText(entry.couponCode), "SAVE10");
  EXPECT_EQ(FieldText(entry.vendorId), "calder");
  EXPECT_EQ(FieldText(entry.vendorName), "Calder Simulation Studios");
  EXPECT_EQ(FieldText(entry.bundleRef), "b2-bravo");
  EXPECT_EQ(State("a1-alpha"), 2);
}

TEST_F(CartTable, MoneyTextsAndLongCodesAreHeldWhole) {
  shop.taxRate = "0.07";
  // 1500000.00 × 0.07 = 105000.00. A 24-character code is kept whole, while 25 characters were
  // refused above.
  ASSERT_EQ(Add({"a1-alpha", "Alpha", "1500000.00", std::string(24, 'C'), "01", ""}), kCartAdded);
  EXPECT_EQ(Entry("a1-alpha").price, "1500000.00");
  EXPECT_EQ(Entry("a1-alpha").tax, "105000.00");
  EXPECT_EQ(FieldText(Entry("a1-alpha").couponCode), std::string(24, 'C'));
}

TEST_F(CartTable, BundleGoesInAsItsComponentsAtTheDiscount) {
  // Bravo is owned, so only Alpha goes in, at 20.00 less 25 percent = 15.00, taxed 15.00 × 0.0825
  // = 1.2375 → 1.24. Its title comes from the catalog row, its coupon is empty and its reference
  // names the bundle.
  owned.insert("b2-bravo");
  ASSERT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartAdded);
  EXPECT_EQ(Ids(), std::vector<std::string>{"a1-alpha"});
  const CartEntry& alpha = Entry("a1-alpha");
  EXPECT_EQ(alpha.price, "15.00");
  EXPECT_EQ(alpha.tax, "1.24");
  EXPECT_EQ(FieldText(alpha.bundleRef), "bndl-pair");
  EXPECT_EQ(FieldText(alpha.couponCode), "");
  EXPECT_EQ(FieldText(alpha.title), "Alpha");
  // The bundle has no entry of its own but reads as state 1 through its component.
  EXPECT_EQ(State("bndl-pair"), 1);
  EXPECT_EQ(State("a1-alpha"), 2);

  owned.insert("a1-alpha");
  ClearCartSlots(cart);
  // If every component is owned or unknown, the result is kCartEmptyBundle. An unreadable
  // discount, a hidden row or a bundle id without a row gives kCartInvalid.
  EXPECT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartEmptyBundle);
  EXPECT_EQ(Add({"bndl-gone", "Gone", "30.00", "", "01", ""}), kCartEmptyBundle);
  EXPECT_EQ(Add({"bndl-bad", "Bad!", "30.00", "", "01", ""}), kCartInvalid);
  EXPECT_EQ(Add({"bndl-hid", "Hide", "30.00", "", "01", ""}), kCartInvalid);
  EXPECT_EQ(Add({"bndl-none", "None", "30.00", "", "01", ""}), kCartInvalid);
  EXPECT_TRUE(Ids().empty());
}

TEST_F(CartTable, BundleWithoutRoomKeepsTheComponentsPlaced) {
  // 18 entries leave room for two of the trio's three components. Alpha at 15.00 and Bravo at
  // 14.99 × 0.75 = 11.2425 → 11.24 stay placed, while Charlie is left out.
  FillWith(18);
  EXPECT_EQ(Add({"bndl-trio", "Trio", "30.00", "", "01", ""}), kCartNoSlotForBundle);
  EXPECT_EQ(CountCartEntries(cart), 20);
  EXPECT_EQ(Entry("a1-alpha").price, "15.00");
  EXPECT_EQ(Entry("b2-bravo").price, "11.24");
  EXPECT_EQ(FieldText(Entry("c3-charlie").productId), "");
}

TEST_F(CartTable, AProductIsNeverInTheCartTwice) {
  // Alpha is already in at 20.00, so the trio adds only Bravo and Charlie, with Charlie at 9.99 ×
  // 0.75 = 7.4925 → 7.49.
  ASSERT_EQ(Add(Item("a1-alpha", "20.00")), kCartAdded);
  ASSERT_EQ(Add({"bndl-trio", "Trio", "30.00", "", "01", ""}), kCartAdded);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a1-alpha", "b2-bravo", "c3-charlie"}));
  // The entry of its own keeps its price and stays when the bundle goes.
  EXPECT_EQ(Entry("a1-alpha").price, "20.00");
  EXPECT_EQ(SumCart(cart).total, 20.00 + 11.24 + 7.49);
  // Removing one component takes the bundle's other placed component along but leaves Alpha's own
  // entry.
  EXPECT_TRUE(Remove("b2-bravo"));
  EXPECT_EQ(Ids(), std::vector<std::string>{"a1-alpha"});

  // A second bundle sharing a component adds only what is not there yet.
  ASSERT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartAdded);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a1-alpha", "b2-bravo"}));
  // Once every component that isn't owned is in the cart, the bundle reports kCartBundleInCart.
  EXPECT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartBundleInCart);
  EXPECT_EQ(Add(Item("b2-bravo")), kCartAlreadyIn);
}

TEST_F(CartTable, RemovingAComponentRemovesItsWholeBundle) {
  ASSERT_EQ(Add(Item("z1-zulu")), kCartAdded);
  ASSERT_EQ(Add({"bndl-trio", "Trio", "30.00", "", "01", ""}), kCartAdded);
  EXPECT_EQ(State("bndl-trio"), 1);
  EXPECT_EQ(State("BNDL-trio"), 0);
  EXPECT_TRUE(Remove("c3-charlie"));
  EXPECT_EQ(Ids(), std::vector<std::string>{"z1-zulu"});
  EXPECT_EQ(State("bndl-trio"), 0);
  // hasItems turns false only when the last entry leaves.
  EXPECT_TRUE(hasItems);
  // Removing an id that is no longer present returns false.
  EXPECT_FALSE(Remove("c3-charlie"));
  EXPECT_FALSE(Remove("bndl-trio"));
  EXPECT_TRUE(Remove("z1-zulu"));
  EXPECT_FALSE(hasItems);
}

TEST_F(CartTable, AProductTakesItsPartnerAlongButNotTheOtherWay) {
  // Alpha names Bravo as its partner. Removing Bravo keeps Alpha, while removing Alpha takes Bravo
  // along.
  ASSERT_EQ(Add(Item("a1-alpha", "20.00", "b2-bravo")), kCartAdded);
  ASSERT_EQ(Add(Item("b2-bravo", "12.74")), kCartAdded);
  EXPECT_EQ(State("b2-bravo"), 1);
  EXPECT_TRUE(Remove("b2-bravo"));
  EXPECT_EQ(Ids(), std::vector<std::string>{"a1-alpha"});
  ASSERT_EQ(Add(Item("b2-bravo", "12.74")), kCartAdded);
  EXPECT_TRUE(Remove("a1-alpha"));
  EXPECT_TRUE(Ids().empty());
  EXPECT_FALSE(hasItems);

  // The partner's id without the partner in the cart removes just the product.
  ASSERT_EQ(Add(Item("a1-alpha", "20.00", "b2-bravo")), kCartAdded);
  EXPECT_TRUE(Remove("a1-alpha"));
  EXPECT_TRUE(Ids().empty());

  // A partner that is a bundle's component in the cart stays with its bundle.
  ASSERT_EQ(Add(Item("b2-bravo", "10.00", "bndl-x")), kCartAdded);
  ASSERT_EQ(Add(Item("c3-charlie", "8.00", "bndl-x")), kCartAdded);
  ASSERT_EQ(Add(Item("a1-alpha", "20.00", "b2-bravo")), kCartAdded);
  EXPECT_TRUE(Remove("a1-alpha"));
  EXPECT_EQ(Ids(), (std::vector<std::string>{"b2-bravo", "c3-charlie"}));
}

TEST_F(CartTable, FindsByTitleInSlotOrderAndRecomputesTax) {
  ASSERT_EQ(Add({"a1-alpha", "Same", "10.00", "", "01", ""}), kCartAdded);
  ASSERT_EQ(Add({"b2-bravo", "Same", "5.50", "", "01", "bndl-x"}), kCartAdded);
  // Two entries share a title, and the one in the earlier slot is found.
  const CartEntry* found = FindCartEntryWithTitle(cart, "Same");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FieldText(found->productId), "a1-alpha");
  EXPECT_EQ(FindCartEntryWithTitle(cart, "Other"), nullptr);
  EXPECT_EQ(FindCartEntryWithTitle(cart, ""), nullptr);

  // Tax per entry is 10.00 × 0.0825 = 0.825 → 0.83 and 5.50 × 0.0825 = 0.45375 → 0.45, summing to
  // 1.28.
  CartTotals totals = SumCart(cart);
  EXPECT_EQ(AmountText(totals.total), "15.50");
  EXPECT_EQ(AmountText(totals.taxSum), "1.28");
  // Recomputing at 0.10 gives 1.00 and 0.55. An empty rate zeroes every tax.
  RecomputeTax(cart, "0.10");
  EXPECT_EQ(Entry("a1-alpha").tax, "1.00");
  EXPECT_EQ(Entry("b2-bravo").tax, "0.55");
  RecomputeTax(cart, "");
  EXPECT_EQ(SumCart(cart).taxSum, 0);
}

TEST_F(CartTable, EntriesOfAnotherVendorAreNotInThisCart) {
  ASSERT_EQ(Add(Item("a1-alpha")), kCartAdded);
  // CartStateOf only sees entries of the vendor id it is given.
  EXPECT_EQ(CartStateOf(cart, "other", "a1-alpha"), 0);
  EXPECT_EQ(State("a1-alpha"), 1);
  EXPECT_EQ(State("x9-none"), 0);
}

// Only a price a shop can charge reaches the cart, and always with cents.
TEST_F(CartTable, PricesThatAreNoStorePricesAreRefusedAndOthersGetCents) {
  struct Case {
    const char* price;
    int result;
    const char* held;
  };
  // A refused price leaves no entry, so Entry returns the empty one and hasItems stays false.
  // Accepted prices are stored with two decimals.
  const Case cases[] = {
      {"-5", kCartBadPrice, ""},       {"inf", kCartBadPrice, ""},
      {"nan", kCartBadPrice, ""},      {"1e999", kCartBadPrice, ""},
      {"0001e400", kCartBadPrice, ""}, {"1000000000.00", kCartBadPrice, ""},
      {"call us", kCartBadPrice, ""},  {"", kCartBadPrice, ""},
      {"0", kCartAdded, "0.00"},       {"10", kCartAdded, "10.00"},
      {"9.9", kCartAdded, "9.90"},     {"999999999.99", kCartAdded, "999999999.99"},
  };
  for (const Case& c : cases) {
    CartWorld t;
    EXPECT_EQ(t.Add(Item("z1-zulu", c.price)), c.result) << c.price;
    EXPECT_EQ(t.Entry("z1-zulu").price, c.held) << c.price;
    EXPECT_EQ(t.hasItems, c.result == kCartAdded) << c.price;
    // A bundle at such a price is refused as well.
    EXPECT_EQ(t.Add({"bndl-trio", "Trio", c.price, "", "01", ""}) == kCartBadPrice, c.result == kCartBadPrice)
        << c.price;
  }
}

// A bundle's discount never raises a price: a component on sale for less
// goes in at its sale price.
TEST_F(CartTable, ABundleComponentNeverCostsMoreThanAlone) {
  // Alpha has a sale price of 22.95. Charlie's sale price of -5 is no store price.
  rows = {Row("a1-alpha", "Alpha", "29.95", "", "No", "22.95"), Row("b2-bravo", "Bravo", "19.95"),
          Row("c3-charlie", "Charlie", "10", "", "No", "-5"),
          Row("bndl-pack", "Pack", "39.92", "20|a1-alpha,b2-bravo,c3-charlie")};
  // At 20 percent off, Alpha's 29.95 × 0.8 = 23.96 is dearer than its sale price, so 22.95 is
  // used, taxed 1.8934 → 1.89. Bravo becomes 19.95 × 0.8 = 15.96 and Charlie 10 × 0.8 = 8.00.
  ASSERT_EQ(Add({"bndl-pack", "Pack", "39.92", "", "01", ""}), kCartAdded);
  EXPECT_EQ(Entry("a1-alpha").price, "22.95");  // not 23.96
  EXPECT_EQ(Entry("a1-alpha").tax, "1.89");
  EXPECT_EQ(Entry("b2-bravo").price, "15.96");
  EXPECT_EQ(Entry("c3-charlie").price, "8.00");  // the refused sale price is ignored
  // A negative discount would raise them: each goes in at its own price.
  ClearCartSlots(cart);
  // A discount of -20 would raise each price, so each component falls back to its alone price:
  // Alpha's sale price and Bravo's regular one.
  rows.push_back(Row("bndl-dear", "Dear", "60.00", "-20|a1-alpha,b2-bravo"));
  ASSERT_EQ(Add({"bndl-dear", "Dear", "60.00", "", "01", ""}), kCartAdded);
  EXPECT_EQ(Entry("a1-alpha").price, "22.95");
  EXPECT_EQ(Entry("b2-bravo").price, "19.95");
}

// A component without a price of its own would go in at 0.00: the bundle is
// refused, and nothing of it enters the cart.
TEST_F(CartTable, ABundleWithAComponentWithoutAStorePriceIsRefused) {
  // None of these texts is a store price, so Delta has no price of its own.
  for (const char* price : {"legacy", "beta", "hide", "free", "-5", "inf"}) {
    CartWorld t;
    t.rows.push_back(Row("d4-delta", "Delta", price));
    t.rows.push_back(Row("bndl-mix", "Mixed", "30.00", "25|a1-alpha,d4-delta"));
    EXPECT_EQ(t.Add({"bndl-mix", "Mixed", "30.00", "", "01", ""}), kCartBadPrice) << price;
    EXPECT_TRUE(t.Ids().empty()) << price;
    // Owned, it does not go in and refuses nothing.
    t.owned.insert("d4-delta");
    // Once Delta is owned it is skipped and no longer blocks the bundle, so only Alpha goes in.
    EXPECT_EQ(t.Add({"bndl-mix", "Mixed", "30.00", "", "01", ""}), kCartAdded) << price;
    EXPECT_EQ(t.Ids(), std::vector<std::string>{"a1-alpha"}) << price;
  }
}

// Two bundles in the cart that share a component: it stays while either is
// in the cart, at the price of the bundle that holds it.
TEST_F(CartTable, ASharedComponentStaysWhileEitherBundleIsInTheCart) {
  rows.push_back(Row("d4-delta", "Delta", "8.00"));
  // The duo takes 10 percent off Bravo and Delta, sharing Bravo with the trio.
  rows.push_back(Row("bndl-duo", "Duo Pack", "20.00", "10|b2-bravo,d4-delta"));
  const CartItem trio = {"bndl-trio", "Trio", "30.00", "", "01", ""};
  const CartItem duo = {"bndl-duo", "Duo Pack", "20.00", "", "01", ""};
  ASSERT_EQ(Add(trio), kCartAdded);
  ASSERT_EQ(Add(duo), kCartAdded);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a1-alpha", "b2-bravo", "c3-charlie", "d4-delta"}));
  // Bravo went in with the trio, so it keeps the trio's reference and the price 11.24. The duo
  // adds only Delta.
  EXPECT_EQ(FieldText(Entry("b2-bravo").bundleRef), "bndl-trio");
  EXPECT_EQ(Entry("b2-bravo").price, "11.24");

  // The trio goes; Bravo stays for the duo, at its discount.
  EXPECT_TRUE(Remove("bndl-trio"));
  EXPECT_EQ(Ids(), (std::vector<std::string>{"b2-bravo", "d4-delta"}));
  // Bravo moves to the duo at 14.99 × 0.9 = 13.491 → 13.49, taxed 13.49 × 0.0825 = 1.1129 → 1.11.
  EXPECT_EQ(FieldText(Entry("b2-bravo").bundleRef), "bndl-duo");
  EXPECT_EQ(Entry("b2-bravo").price, "13.49");
  EXPECT_EQ(Entry("b2-bravo").tax, "1.11");
  EXPECT_EQ(State("bndl-trio"), 0);
  EXPECT_EQ(State("bndl-duo"), 1);
  EXPECT_TRUE(Remove("bndl-duo"));
  EXPECT_TRUE(Ids().empty());

  // The other way round: the duo goes, the trio keeps all of its components.
  ASSERT_EQ(Add(trio), kCartAdded);
  ASSERT_EQ(Add(duo), kCartAdded);
  // Removing Delta removes the duo, but Bravo is held by the trio and keeps its trio price.
  EXPECT_TRUE(Remove("d4-delta"));
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a1-alpha", "b2-bravo", "c3-charlie"}));
  EXPECT_EQ(Entry("b2-bravo").price, "11.24");
  EXPECT_TRUE(Remove("bndl-trio"));
  EXPECT_TRUE(Ids().empty());
  EXPECT_FALSE(hasItems);

  // A bundle whose every component not owned is in the cart says so.
  ASSERT_EQ(Add(trio), kCartAdded);
  // With the trio in, every component of the pair is already present.
  EXPECT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartBundleInCart);
  owned = {"a1-alpha", "b2-bravo"};
  ClearCartSlots(cart);
  // With both pair components owned and the cart cleared, the pair has nothing to add.
  EXPECT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartEmptyBundle);
}

// After a reload, what the account owns leaves the cart: a component alone,
// a product with the partner it brought.
TEST_F(CartTable, OwnedProductsLeaveTheCartWithThePartnersTheyBrought) {
  rows.push_back(Row("d4-delta", "Delta", "8.00"));
  // Delta brings Echo as its partner, and the trio places Alpha, Bravo and Charlie.
  ASSERT_EQ(Add({"d4-delta", "Delta", "8.00", "", "01", "e5-echo"}), kCartAdded);
  ASSERT_EQ(Add({"e5-echo", "Echo", "6.00", "", "01", ""}), kCartAdded);
  ASSERT_EQ(Add({"bndl-trio", "Trio", "30.00", "", "01", ""}), kCartAdded);
  ASSERT_EQ(Add(Item("z1-zulu")), kCartAdded);
  owned = {"d4-delta", "b2-bravo"};
  // Owned Delta and Bravo leave, and Delta's partner Echo goes with it. Bravo leaves alone, and
  // the trio's other components keep their discounted price of 15.00, unlike when a user removes a
  // component.
  const OwnedRemoval removal = RemoveOwnedCartEntries(cart, hasItems, shop.owns);
  EXPECT_EQ(removal.ownedTitles, (std::vector<std::string>{"Delta", "Bravo"}));
  EXPECT_EQ(removal.alongTitles, std::vector<std::string>{"Echo"});
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a1-alpha", "c3-charlie", "z1-zulu"}));
  EXPECT_EQ(Entry("a1-alpha").price, "15.00");
  // Owned titles come first in slot order, then a section for the partners, with CRLF line breaks.
  EXPECT_EQ(OwnedRemovalMessage(removal),
            "These products were removed from your cart because they are already in your library:\r\n"
            "\r\nDelta\r\nBravo\r\n\r\nThese offers came with them and were removed too:\r\n\r\nEcho");
  // A second pass over the same cart finds nothing more to remove.
  EXPECT_FALSE(RemoveOwnedCartEntries(cart, hasItems, shop.owns).Any());

  owned = {"a1-alpha", "c3-charlie", "z1-zulu"};
  EXPECT_EQ(RemoveOwnedCartEntries(cart, hasItems, shop.owns).ownedTitles.size(), 3u);
  EXPECT_TRUE(Ids().empty());
  EXPECT_FALSE(hasItems);
}

TEST(CouponReply, ReadsPriceCodeRefusalAndFailure) {
  struct Case {
    const char* reply;
    bool lookup;
    CouponReplyKind kind;
    const char* price;
    const char* code;
    const char* message;
  };
  // The reply is two fields split by '|'. The first must be exactly "success" to apply; anything
  // else is a refusal whose message is the second field. In lookup mode the price may carry '*'
  // and a code, of which only the text up to the next '*' is kept; without lookup the '*' stays in
  // the price. No separator, or a third field, gives kFailed.
  const Case cases[] = {
      {"success|7.50", false, CouponReplyKind::kApplied, "7.50", "", ""},
      {"success|19.00*UPG123", true, CouponReplyKind::kApplied, "19.00", "UPG123", ""},
      {"success|19.00", true, CouponReplyKind::kApplied, "19.00", "", ""},
      {"success|19.00*UPG*x", true, CouponReplyKind::kApplied, "19.00", "UPG", ""},
      {"success|19.00*UPG123", false, CouponReplyKind::kApplied, "19.00*UPG123", "", ""},
      {"fail|We could not find it.", false, CouponReplyKind::kRefused, "", "", "We could not find it."},
      {"Success|7.50", false, CouponReplyKind::kRefused, "", "", "7.50"},
      {"", false, CouponReplyKind::kFailed, "", "", ""},
      {"success", false, CouponReplyKind::kFailed, "", "", ""},
      {"success|7.50|x", false, CouponReplyKind::kFailed, "", "", ""},
  };
  for (const Case& c : cases) {
    const CouponReply read = ReadCouponReply(c.reply, c.lookup);
    EXPECT_EQ(read.kind, c.kind) << c.reply;
    EXPECT_EQ(read.price, c.price) << c.reply;
    EXPECT_EQ(read.code, c.code) << c.reply;
    EXPECT_EQ(read.message, c.message) << c.reply;
  }
}

TEST(CouponReply, RefusalsBeginningWeAreShownAsTheyStand) {
  // A refusal that begins with the word "We" is shown unchanged. "Weekly" is not that word, so it
  // is wrapped in the generic text.
  EXPECT_EQ(CouponRefusalMessage("We are sorry, that coupon has expired."),
            "We are sorry, that coupon has expired.");
  EXPECT_EQ(CouponRefusalMessage("Weekly codes only"),
            "There was an error applying the coupon. The message received from the server is:\r\n\r\n"
            "Weekly codes only");
}

TEST(CouponRequestBody, EscapesCredentialsAndTheCode) {
  // Fields go in the order email, password, vendorid, productid, coupon. '+', '&', '=' and '%' are
  // percent-escaped, while '@' is kept.
  EXPECT_EQ(CouponRequestBody("a+b@example.com", "p&ss=w%rd", "calder", "at4-tundra", "SAVE&10"),
            "email=a%2Bb@example.com&password=p%26ss%3Dw%25rd&vendorid=calder&productid=at4-tundra"
            "&coupon=SAVE%2610");
  EXPECT_EQ(CouponRequestBody("pilot@example.com", "Tailwind88", "calder", "sc-riverton-v2", "auto"),
            "email=pilot@example.com&password=Tailwind88&vendorid=calder&productid=sc-riverton-v2"
            "&coupon=auto");
}

}  // namespace
