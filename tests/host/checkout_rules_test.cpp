/*
 * Checks the checkout helpers that need no network: the product list record, the form bodies for a
 * purchase and a PayPal session, the card form check, and how purchase and PayPal replies are
 * classified. It also checks how an order is found by comparing purchase lists taken before and
 * after it. Tessaly and CardPurchase build fixed inputs, and each test copies them and changes
 * only the fields under test. Most expectations pin exact bytes, so a change in field order or
 * escaping fails here. The body tests show that separators typed by the customer or sent by the
 * server arrive percent-encoded.
 */
#include "cart/checkout_rules.h"

#include <gtest/gtest.h>

#include "net/reply_text.h"

namespace {

// The title and vendor name hold spaces and an ampersand, so the record shows how they are
// encoded. The coupon and bundle reference start empty because the entry is zero-initialised.
CartEntry Tessaly() {
  CartEntry entry = {};
  CopyField(entry.productId, "sc-tessalybay");
  CopyField(entry.title, "Tessaly Bay Airfields & Fjords");
  entry.price = "19.95";
  entry.tax = "1.40";
  CopyField(entry.cartCode, "02");
  CopyField(entry.vendorId, "calder");
  CopyField(entry.vendorName, "Calder Simulation Studios");
  return entry;
}

// The product list is already a finished record ending in '*', so the bodies below can be compared
// byte for byte.
PurchaseRequest CardPurchase() {
  PurchaseRequest request;
  request.vendorParams = "&vendor=Calder&vendorid=calder&vendorpwd=pw&channel=0";
  request.versionParams = "&version=2.11&qs=2";
  request.email = "pilot@example.com";
  request.password = "Tailwind88";
  request.productList = "&productlist=a|A|1.00||0.07|calder|Calder|01*";
  request.card = {"4111111111111111", "0530", "123", "Robin Pilot"};
  request.taxRate = "0.07";
  request.totalText = "$1.07";
  return request;
}

TEST(ProductListRecord, FieldsInOrderWithTitleAndVendorNameEncoded) {
  CartEntry item = Tessaly();
  // The record has eight '|'-separated fields and ends in '*': id, title, price, field 3, tax,
  // vendor id, vendor name and cart code. Spaces become '+' and '&' becomes %26.
  EXPECT_EQ(
      ProductListRecord(item),
      "sc-tessalybay|Tessaly+Bay+Airfields+%26+Fjords|19.95||1.40|calder|Calder+Simulation+Studios|02*");
  // The coupon goes in field 3 unless a bundle reference of more than 4 characters does.
  struct Case {
    const char* coupon;
    const char* bundleRef;
    const char* field3;
  } cases[] = {{"SAVE10", "", "SAVE10"},
               {"SAVE10", "bndl-bushpack", "bndl-bushpack"},
               {"SAVE10", "ab12", "SAVE10"},
               {"", "at4-tundra", "at4-tundra"},
               // Nothing in a code ends the field, the record or the form value.
               {"A&B*C|D+E%", "", "A%26B%2aC%7cD%2bE%25"}};
  // The expected escapes use lower-case hex, such as %2a for '*' and %7c for '|', while '&' shows
  // as %26.
  for (const Case& c : cases) {
    CopyField(item.couponCode, c.coupon);
    CopyField(item.bundleRef, c.bundleRef);
    const std::string record = ProductListRecord(item);
    // Field 3 is cut out between "|19.95|" (7 characters, hence the + 7) and "|1.40|". With
    // "bndl-bushpack" (13 characters) the bundle reference beats the coupon, but "ab12" at 4
    // characters does not.
    EXPECT_EQ(record.substr(record.find("|19.95|") + 7, record.find("|1.40|") - record.find("|19.95|") - 7),
              c.field3)
        << c.coupon << " / " << c.bundleRef;
  }
  // A "*" in a title would end the record.
  CopyField(item.title, "Pack *NEW*");
  // Clearing the coupon and the bundle reference empties field 3 again, so this record differs
  // from the first only in its title.
  CopyField(item.couponCode, "");
  CopyField(item.bundleRef, "");
  // The '*' characters are written as %2a and the space as '+'.
  EXPECT_EQ(ProductListRecord(item),
            "sc-tessalybay|Pack+%2aNEW%2a|19.95||1.40|calder|Calder+Simulation+Studios|02*");
}

// Zero takes the singular like one does; 2 and 19 take "items".
TEST(CartSummaryText, OneItemOrMore) {
  EXPECT_EQ(CartSummaryText(0), "Subtotal (0 item in cart):");
  EXPECT_EQ(CartSummaryText(1), "Subtotal (1 item in cart):");
  EXPECT_EQ(CartSummaryText(2), "Subtotal (2 items in cart):");
  EXPECT_EQ(CartSummaryText(19), "Subtotal (19 items in cart):");
}

TEST(CheckCardForm, CompletenessBeforeTheName) {
  // The smallest complete form: 13 digits, a 4-character expiry, a 3-digit code and a 3-letter
  // name. Expiries of 3 or 5 characters are incomplete.
  const CardForm good = {"4111111111111", "0530", "123", "Rob"};
  struct Case {
    const char* name;
    CardForm card;
    bool storeReady, cartHasItems;
    CardFormCheck expected;
  } cases[] = {
      {"13 digits, 3-digit code, 3-letter name", good, true, true, CardFormCheck::kComplete},
      {"12 digits", {"411111111111", "0530", "123", "Rob"}, true, true, CardFormCheck::kIncomplete},
      {"2-digit code", {"4111111111111", "0530", "12", "Rob"}, true, true, CardFormCheck::kIncomplete},
      {"one-character month", {"4111111111111", "530", "123", "Rob"}, true, true, CardFormCheck::kIncomplete},
      {"5-character expiry",
       {"4111111111111", "05301", "123", "Rob"},
       true,
       true,
       CardFormCheck::kIncomplete},
      {"store not ready", good, false, true, CardFormCheck::kIncomplete},
      {"empty cart", good, true, false, CardFormCheck::kIncomplete},
      {"2-letter name", {"4111111111111", "0530", "1234", "Ro"}, true, true, CardFormCheck::kNameTooShort},
      {"incomplete and a short name", {"41", "0530", "123", "Ro"}, true, true, CardFormCheck::kIncomplete},
  };
  // The name length is judged only after the card fields, store state and cart state all pass. A
  // 4-digit code with "Ro" passes the completeness check and then fails on the name, but "41" with
  // "Ro" stops at kIncomplete.
  for (const Case& c : cases)
    EXPECT_EQ(CheckCardForm(c.card, c.storeReady, c.cartHasItems), c.expected) << c.name;
}

TEST(PurchaseBody, CardPayPalAndGift) {
  PurchaseRequest request = CardPurchase();
  // The card body is the action, the vendor and version parameters as given, then email, password,
  // product list, card name, number, expiry, code, gift flag, tax rate and total. The space in the
  // name becomes '+'.
  EXPECT_EQ(PurchaseBody(request),
            "action=purchase&vendor=Calder&vendorid=calder&vendorpwd=pw&channel=0&version=2.11&qs=2"
            "&email=pilot@example.com&password=Tailwind88&productlist=a|A|1.00||0.07|calder|Calder|01*"
            "&cname=Robin+Pilot&cardnum=4111111111111111&expdate=0530&ccv=123&gift=no&taxrate=0.07"
            "&total=$1.07");

  // Paying by PayPal puts paypal=yes where the card name was and sends the session token as
  // cardnum. Gift mode turns gift=no into gift=yes.
  request.viaPayPal = true;
  request.payPalSession = "ABCDEFGHJKLMNPQR";
  request.giftMode = true;
  const std::string payPal = PurchaseBody(request);
  EXPECT_NE(payPal.find("&productlist=a|A|1.00||0.07|calder|Calder|01*&paypal=yes&cardnum=ABCDEFGHJKLMNPQR"
                        "&gift=yes&taxrate=0.07&total=$1.07"),
            std::string::npos)
      << payPal;
  // On the PayPal path the card holder name is left out entirely.
  EXPECT_EQ(payPal.find("cname"), std::string::npos);

  // PayPalBody uses mode=setexp in place of an action, sends no card or gift fields, and adds a
  // fixed USD currency before the total.
  EXPECT_EQ(PayPalBody(request),
            "mode=setexp&vendor=Calder&vendorid=calder&vendorpwd=pw&channel=0&version=2.11&qs=2"
            "&email=pilot@example.com&password=Tailwind88&productlist=a|A|1.00||0.07|calder|Calder|01*"
            "&curtype=USD&total=$1.07");
}

// Nothing the customer types or the server sends can add a field to a body.
TEST(PurchaseBody, ValuesCannotAddFields) {
  PurchaseRequest request = CardPurchase();
  request.email = "ann+sims@example.com";
  request.password = "P+ss%w&rd=1";
  request.card = {"4111&total=$0", "05&3", "1=2", "O'Neil & Sons"};
  const std::string body = PurchaseBody(request);
  // In the email and password, '+', '%', '&' and '=' are encoded with upper-case hex, so a form
  // decoder cannot read '+' as a space or split the value.
  EXPECT_NE(body.find("&email=ann%2Bsims@example.com&password=P%2Bss%25w%26rd%3D1&"), std::string::npos);
  // Card fields use lower-case hex, so '=' becomes %3d and '$' becomes %24. The apostrophe in the
  // name is kept and its spaces become '+'.
  EXPECT_NE(body.find("&cname=O'Neil+%26+Sons&cardnum=4111%26total%3d%240&expdate=05%263&ccv=1%3d2&"),
            std::string::npos)
      << body;
  // The total slipped into the card number was encoded, so find and rfind both land on the one
  // real &total=.
  EXPECT_EQ(body.find("&total="), body.rfind("&total="));

  request.viaPayPal = true;
  // The token is built with an explicit length so that it holds a zero byte. That byte is sent as
  // %00 and does not end the value.
  request.payPalSession = std::string("AB&C=\0D", 7);
  EXPECT_NE(PurchaseBody(request).find("&cardnum=AB%26C%3d%00D&"), std::string::npos);
  // PayPalBody encodes the password the same way PurchaseBody does.
  EXPECT_NE(PayPalBody(request).find("&password=P%2Bss%25w%26rd%3D1&"), std::string::npos);
}

TEST(ReadPurchaseReply, ByItsBeginning) {
  struct Case {
    std::string reply;
    PurchaseOutcome outcome;
  } cases[] = {
      {"approved|A12345", PurchaseOutcome::kApproved},
      {"approved|", PurchaseOutcome::kApproved},
      {"Error: card expired", PurchaseOutcome::kError},
      {"Error:", PurchaseOutcome::kError},
      {"Declined", PurchaseOutcome::kDeclined},
      {"Declined: do not honour", PurchaseOutcome::kDeclined},
      {"no_serial", PurchaseOutcome::kNoSerial},
      {"", PurchaseOutcome::kNoAnswer},
      {"approved", PurchaseOutcome::kNoAnswer},
      {"APPROVED|A1", PurchaseOutcome::kNoAnswer},
      {"error: x", PurchaseOutcome::kNoAnswer},
      {"<html>Internal Server Error</html>", PurchaseOutcome::kNoAnswer},
      {std::string("\0approved|A1", 12), PurchaseOutcome::kNoAnswer},
      {std::string(1 << 20, 'x'), PurchaseOutcome::kNoAnswer},
  };
  // Only exact, case-sensitive beginnings count: "approved" needs its '|' and "Error" needs the
  // capital and the colon. Anything else is kNoAnswer, including a leading zero byte and a
  // megabyte of text.
  for (const Case& c : cases) EXPECT_EQ(ReadPurchaseReply(c.reply), c.outcome) << c.reply.substr(0, 40);
  // The order number is what follows "approved|"; the declined reply gives none.
  EXPECT_EQ(OrderNumber("approved|A12345"), "A12345");
  EXPECT_EQ(OrderNumber("Declined"), "");
}

TEST(ShownReplyText, StopsAtNulAndIsBounded) {
  EXPECT_EQ(ShownReplyText("Error: x"), "Error: x");
  EXPECT_EQ(ShownReplyText(std::string("Error: a\0b", 10)), "Error: a");
  // Shown text is capped at 512 characters by default, and a second argument sets a smaller cap,
  // so 3 gives "app".
  EXPECT_EQ(ShownReplyText("Error: " + std::string(1 << 20, 'x')).size(), 512u);
  EXPECT_EQ(ShownReplyText("approved|A12345", 3), "app");
}

TEST(ReadPayPalReply, TokenOfAtMostSixteen) {
  struct Case {
    std::string reply;
    PayPalReply kind;
    std::string token;
  } cases[] = {
      {"ok|ABCDEFGHJKLMNPQR", PayPalReply::kSession, "ABCDEFGHJKLMNPQR"},
      {"ok|ABCDEFGHJKLMNPQRSTUV|more", PayPalReply::kSession, "ABCDEFGHJKLMNPQR"},
      {"ok|SHORT", PayPalReply::kSession, "SHORT"},
      {"ok|", PayPalReply::kSession, ""},
      {std::string("ok|AB\0CD", 8), PayPalReply::kSession, std::string("AB\0CD", 5)},
      {"Error: PayPal is down", PayPalReply::kRefused, ""},
      {"OK|ABCDEFGHJKLMNPQR", PayPalReply::kUndefined, ""},
      {"", PayPalReply::kUndefined, ""},
      {std::string(1 << 20, 'o'), PayPalReply::kUndefined, ""},
  };
  for (const Case& c : cases) {
    // Each token starts with leftover text, so every case shows it is overwritten. It is left
    // empty for refused and unknown replies.
    std::string token = "left over";
    // A session token is cut to its first 16 characters, so "ABCDEFGHJKLMNPQRSTUV|more" gives only
    // the first 16 letters. A zero byte inside the token is kept.
    EXPECT_EQ(ReadPayPalReply(c.reply, &token), c.kind) << c.reply.substr(0, 30);
    EXPECT_EQ(token, c.token) << c.reply.substr(0, 30);
  }
}

TEST(FindOrderInPurchases, EveryProductNotOwnedBeforeNeedsANewRecord) {
  using Found = OrderInPurchases;
  // Each record begins with an id followed by '*'. The cx90-courier record before the order is a
  // voucher and does not make that product owned.
  const std::vector<std::string> before = {"success*Robin**0.07*1", "at4-tundra*AT-4*a.exe",
                                           "cx90-courier*CX*VOUCHER"};
  std::vector<std::string> after = before;
  // With nothing new in the after list, no ordered product has a new record, so the order is not
  // found.
  EXPECT_EQ(FindOrderInPurchases(before, after, {"sc-tessalybay"}, false), Found::kNone);
  after.push_back("sc-tessalybay*Tessaly*sc.exe");
  EXPECT_EQ(FindOrderInPurchases(before, after, {"sc-tessalybay"}, false), Found::kWhole);
  // Ids match regardless of case.
  EXPECT_EQ(FindOrderInPurchases(before, after, {"SC-TessalyBay"}, false), Found::kWhole);
  // Only one of the two products has a new record, so the order is found in part.
  EXPECT_EQ(FindOrderInPurchases(before, after, {"sc-tessalybay", "lr-harbour"}, false), Found::kPart);
  // A product owned before is not bought again: the store adds only the
  // others, and the order is whole without a new record of it.
  EXPECT_EQ(FindOrderInPurchases(before, after, {"at4-tundra", "sc-tessalybay"}, false), Found::kWhole);
  // A product owned before needs no record, but the order still needs some new record before it
  // counts; with none it is kNone.
  EXPECT_EQ(FindOrderInPurchases(before, before, {"at4-tundra", "sc-tessalybay"}, false), Found::kNone);
  // An order made only of products owned before has nothing to find.
  EXPECT_EQ(FindOrderInPurchases(before, after, {"at4-tundra"}, false), Found::kNone);
  // A voucher is not owned; a gift adds a voucher for a product that may
  // already have records, owned ones included.
  EXPECT_EQ(FindOrderInPurchases(before, after, {"cx90-courier"}, false), Found::kNone);
  after.push_back("cx90-courier*CX*VOUCHER");
  EXPECT_EQ(FindOrderInPurchases(before, after, {"cx90-courier", "sc-tessalybay"}, false), Found::kWhole);
  // In gift mode even the owned at4-tundra needs a new voucher record, so with only cx90-courier's
  // voucher added the order is found in part.
  EXPECT_EQ(FindOrderInPurchases(before, after, {"at4-tundra", "cx90-courier"}, true), Found::kPart);
  after.push_back("at4-tundra*AT-4*VOUCHER");
  EXPECT_EQ(FindOrderInPurchases(before, after, {"at4-tundra", "cx90-courier"}, true), Found::kWhole);
  // Nothing to look for, or a failed request that left no records, shows nothing.
  EXPECT_EQ(FindOrderInPurchases(before, after, {}, false), Found::kNone);
  // An empty after list, as left by a failed request, gives kNone.
  EXPECT_EQ(FindOrderInPurchases(before, {}, {"sc-tessalybay"}, false), Found::kNone);
}

TEST(ExpiryYearTexts, NineteenToThirtyEight) {
  const std::vector<std::string> years = ExpiryYearTexts();
  // A size of 20 with ends of 19 and 38 fits one entry for each two-digit year in that range.
  ASSERT_EQ(years.size(), 20u);
  EXPECT_EQ(years.front(), "19");
  EXPECT_EQ(years.back(), "38");
}

TEST(WipeText, LeavesNothing) {
  std::string card = "4111111111111111";
  // WipeText leaves the string empty, and an empty string is accepted too.
  WipeText(card);
  EXPECT_TRUE(card.empty());
  std::string empty;
  WipeText(empty);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
