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
  const Case cases[] = {
      {0.125, "0.13"}, {19.9, "19.90"}, {1234.5, "1234.50"},        {0, "0.00"},
      {-1.5, "-1.50"}, {0.825, "0.83"}, {1e7 + 0.5, "10000000.50"},
  };
  for (const Case& c : cases) EXPECT_EQ(AmountText(RoundToCents(c.amount)), c.text) << c.amount;
  EXPECT_EQ(CountText(0), "0");
  EXPECT_EQ(CountText(1234567), "1234567");
}

TEST(CartMoney, TaxIsThePriceTimesTheRateInCents) {
  EXPECT_EQ(TaxText("19.99", "0.0825"), "1.65");
  EXPECT_EQ(TaxText("19.99", "no rate"), "0.00");
  EXPECT_EQ(TaxText("19.99", ""), "0.00");
  EXPECT_EQ(TaxText("1500.00", "0.07"), "105.00");
  EXPECT_EQ(TaxText("9.99 and more", "0.10"), "1.00");
}

TEST(CartMoney, PriceTextsAreNumbersReadToTheirEnd) {
  struct Case {
    const char* text;
    bool price;
  };
  const Case cases[] = {
      {"12.50", true},   {"0", true},       {"0.00", true}, {" 7.50", true}, {"-3", true}, {"abc", false},
      {"12.50x", false}, {"12.50 ", false}, {"", false},    {"0abc", false}, {".", false}, {"1e999", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPriceText(c.text), c.price) << '"' << c.text << '"';
}

CatalogRow Row(const std::string& id, const std::string& title, const std::string& price,
               const std::string& offer = "", const std::string& hidden = "No") {
  CatalogRow row = {};
  CopyField(row.productId, id);
  CopyField(row.title, title);
  CopyField(row.price, price);
  CopyField(row.hidden, hidden);
  CopyField(row.bundleOffer, offer);
  return row;
}

CartItem Item(const std::string& id, const std::string& price = "10.00", const std::string& bundleRef = "") {
  return {id, "Title of " + id, price, "", "01", bundleRef};
}

// A logged-in account of the vendor "calder" at a tax rate of 0.0825.
struct CartWorld {
  CartWorld() {
    shop.storeReady = true;
    shop.loggedIn = true;
    shop.taxRate = "0.0825";
    shop.vendorId = "calder";
    shop.vendorName = "Calder Simulation Studios";
    shop.catalogRows = &rows;
    shop.owns = [this](const std::string& id) { return owned.count(id) > 0; };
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
  int State(const std::string& id) const { return CartStateOf(cart, "calder", id); }
  // Fills the cart with `count` plain entries.
  void FillWith(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(Add(Item("fill-" + std::to_string(i))), kCartAdded);
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const CartEntry& entry : cart)
      if (entry.productId[0]) ids.push_back(FieldText(entry.productId));
    return ids;
  }
  const CartEntry& Entry(const std::string& id) const {
    for (const CartEntry& entry : cart)
      if (FieldText(entry.productId) == id) return entry;
    static const CartEntry none{};
    return none;
  }

  std::vector<CatalogRow> rows;
  std::set<std::string> owned;
  CartShop shop;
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
  const Case cases[] = {
      {"store not ready", [](CartWorld& t) { t.shop.storeReady = false; }, Item("z1-zulu"), kCartNotReady},
      {"not logged in", [](CartWorld& t) { t.shop.loggedIn = false; }, Item("z1-zulu"), kCartNotLoggedIn},
      {"hidden price", [](CartWorld&) {}, Item("z1-zulu", "hide"), kCartHiddenPrice},
      {"short price", [](CartWorld&) {}, Item("z1-zulu", "9.9"), kCartInvalid},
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
  for (const Case& c : cases) {
    CartWorld t;
    c.arrange(t);
    const std::vector<std::string> before = t.Ids();
    EXPECT_EQ(t.Add(c.item), c.result) << c.name;
    if (c.result != kCartAlreadyIn) EXPECT_EQ(t.Ids(), before) << c.name;
  }
}

TEST_F(CartTable, EntriesCarryTheirTaxVendorAndTexts) {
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
  ASSERT_EQ(Add({"a1-alpha", "Alpha", "1500000.00", std::string(24, 'C'), "01", ""}), kCartAdded);
  EXPECT_EQ(Entry("a1-alpha").price, "1500000.00");
  EXPECT_EQ(Entry("a1-alpha").tax, "105000.00");
  EXPECT_EQ(FieldText(Entry("a1-alpha").couponCode), std::string(24, 'C'));
}

TEST_F(CartTable, BundleGoesInAsItsComponentsAtTheDiscount) {
  owned.insert("b2-bravo");
  ASSERT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartAdded);
  EXPECT_EQ(Ids(), std::vector<std::string>{"a1-alpha"});
  const CartEntry& alpha = Entry("a1-alpha");
  EXPECT_EQ(alpha.price, "15.00");
  EXPECT_EQ(alpha.tax, "1.24");
  EXPECT_EQ(FieldText(alpha.bundleRef), "bndl-pair");
  EXPECT_EQ(FieldText(alpha.couponCode), "");
  EXPECT_EQ(FieldText(alpha.title), "Alpha");
  EXPECT_EQ(State("bndl-pair"), 1);
  EXPECT_EQ(State("a1-alpha"), 2);

  owned.insert("a1-alpha");
  ClearCartSlots(cart);
  EXPECT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartEmptyBundle);
  EXPECT_EQ(Add({"bndl-gone", "Gone", "30.00", "", "01", ""}), kCartEmptyBundle);
  EXPECT_EQ(Add({"bndl-bad", "Bad!", "30.00", "", "01", ""}), kCartInvalid);
  EXPECT_EQ(Add({"bndl-hid", "Hide", "30.00", "", "01", ""}), kCartInvalid);
  EXPECT_EQ(Add({"bndl-none", "None", "30.00", "", "01", ""}), kCartInvalid);
  EXPECT_TRUE(Ids().empty());
}

TEST_F(CartTable, BundleWithoutRoomKeepsTheComponentsPlaced) {
  FillWith(18);
  EXPECT_EQ(Add({"bndl-trio", "Trio", "30.00", "", "01", ""}), kCartNoSlotForBundle);
  EXPECT_EQ(CountCartEntries(cart), 20);
  EXPECT_EQ(Entry("a1-alpha").price, "15.00");
  EXPECT_EQ(Entry("b2-bravo").price, "11.24");
  EXPECT_EQ(FieldText(Entry("c3-charlie").productId), "");
}

TEST_F(CartTable, AProductIsNeverInTheCartTwice) {
  ASSERT_EQ(Add(Item("a1-alpha", "20.00")), kCartAdded);
  ASSERT_EQ(Add({"bndl-trio", "Trio", "30.00", "", "01", ""}), kCartAdded);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a1-alpha", "b2-bravo", "c3-charlie"}));
  // The entry of its own keeps its price and stays when the bundle goes.
  EXPECT_EQ(Entry("a1-alpha").price, "20.00");
  EXPECT_EQ(SumCart(cart).total, 20.00 + 11.24 + 7.49);
  EXPECT_TRUE(Remove("b2-bravo"));
  EXPECT_EQ(Ids(), std::vector<std::string>{"a1-alpha"});

  // A second bundle sharing a component adds only what is not there yet.
  ASSERT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartAdded);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a1-alpha", "b2-bravo"}));
  EXPECT_EQ(Add({"bndl-pair", "Pair", "30.00", "", "01", ""}), kCartEmptyBundle);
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
  EXPECT_TRUE(hasItems);
  EXPECT_FALSE(Remove("c3-charlie"));
  EXPECT_FALSE(Remove("bndl-trio"));
  EXPECT_TRUE(Remove("z1-zulu"));
  EXPECT_FALSE(hasItems);
}

TEST_F(CartTable, AProductTakesItsPartnerAlongButNotTheOtherWay) {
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
  const CartEntry* found = FindCartEntryWithTitle(cart, "Same");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FieldText(found->productId), "a1-alpha");
  EXPECT_EQ(FindCartEntryWithTitle(cart, "Other"), nullptr);
  EXPECT_EQ(FindCartEntryWithTitle(cart, ""), nullptr);

  CartTotals totals = SumCart(cart);
  EXPECT_EQ(AmountText(totals.total), "15.50");
  EXPECT_EQ(AmountText(totals.taxSum), "1.28");
  RecomputeTax(cart, "0.10");
  EXPECT_EQ(Entry("a1-alpha").tax, "1.00");
  EXPECT_EQ(Entry("b2-bravo").tax, "0.55");
  RecomputeTax(cart, "");
  EXPECT_EQ(SumCart(cart).taxSum, 0);
}

TEST_F(CartTable, EntriesOfAnotherVendorAreNotInThisCart) {
  ASSERT_EQ(Add(Item("a1-alpha")), kCartAdded);
  EXPECT_EQ(CartStateOf(cart, "other", "a1-alpha"), 0);
  EXPECT_EQ(State("a1-alpha"), 1);
  EXPECT_EQ(State("x9-none"), 0);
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
  EXPECT_EQ(CouponRefusalMessage("We are sorry, that coupon has expired."),
            "We are sorry, that coupon has expired.");
  EXPECT_EQ(CouponRefusalMessage("Weekly codes only"),
            "There was an error applying the coupon. The message received from the server is:\r\n\r\n"
            "Weekly codes only");
}

TEST(CouponRequestBody, EscapesCredentialsAndTheCode) {
  EXPECT_EQ(CouponRequestBody("a+b@example.com", "p&ss=w%rd", "calder", "at4-tundra", "SAVE&10"),
            "email=a%2Bb@example.com&password=p%26ss%3Dw%25rd&vendorid=calder&productid=at4-tundra"
            "&coupon=SAVE%2610");
  EXPECT_EQ(CouponRequestBody("pilot@example.com", "Tailwind88", "calder", "sc-riverton-v2", "auto"),
            "email=pilot@example.com&password=Tailwind88&vendorid=calder&productid=sc-riverton-v2"
            "&coupon=auto");
}

}  // namespace
