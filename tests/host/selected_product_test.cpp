/*
 * Checks the helpers behind a selected product's panel: copying a purchase record into its texts,
 * reading a file list, order text, sale and discount arithmetic, the partner bundle offer, and
 * price and picture texts. Catalog rows are built from \x01-separated text and catalog products
 * from zeroed records, so each case sets only the fields it tests.
 */
#include "product/selected_product.h"

#include <gtest/gtest.h>

#include "net/reply_text.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

Files Pairs(const std::vector<FileEntry>& files) {
  Files pairs;
  // Pairs each file's name and size text so that lists compare as plain pairs.
  for (const FileEntry& file : files) pairs.emplace_back(file.name, file.size);
  return pairs;
}

TEST(TakePurchaseRecord, CopiesFourteenFieldsAndLeavesMissingOnesEmpty) {
  SelectedProduct product;
  product.orderNumber = "stale";
  // Star fields map by index: 0 id, 2 file name, 3 version, 4 size, 7 certificate, 8 serial, 9
  // cart code, 11 price, 12 post-process and 13 order number. A four-field record empties the
  // rest, stale order number included.
  TakePurchaseRecord(product, "p1*Title*file.zip*2.1");
  EXPECT_EQ(product.productId, "p1");
  EXPECT_EQ(product.fileName, "file.zip");
  EXPECT_EQ(product.version, "2.1");
  EXPECT_EQ(product.fileSize, "");
  EXPECT_EQ(product.orderNumber, "");

  std::string record = "p2";
  for (int i = 1; i < 30; ++i) record += "*f" + std::to_string(i);
  TakePurchaseRecord(product, record);
  EXPECT_EQ(product.certificate, "f7");
  EXPECT_EQ(product.serialNumber, "f8");
  EXPECT_EQ(product.cartCode, "f9");
  EXPECT_EQ(product.price, "f11");
  EXPECT_EQ(product.postProcess, "f12");
  EXPECT_EQ(product.orderNumber, "f13");

  // A long record keeps its last fields whole.
  const std::string serial(250, 'S');
  // A 150-character title and a 250-character serial do not shift later fields, so post-process is
  // still 1 and the order number ORD-77.
  TakePurchaseRecord(
      product, "p3*" + std::string(150, 'T') + "*a.zip*1*10*x*y*CERT*" + serial + "*01*z*9.95*1*ORD-77");
  EXPECT_EQ(product.serialNumber, serial);
  EXPECT_EQ(product.postProcess, "1");
  EXPECT_EQ(product.orderNumber, "ORD-77");

  ClearPanelTexts(product);
  EXPECT_EQ(product.productId, "");
  EXPECT_EQ(product.serialNumber, "");
  EXPECT_EQ(product.orderNumber, "");
}

TEST(ReadFileList, SplitsItemsAtSlashAndColon) {
  EXPECT_FALSE(NamesSeveralFiles("single.zip"));
  EXPECT_TRUE(NamesSeveralFiles("a.zip:10/b.zip:20"));
  EXPECT_EQ(Pairs(ReadFileList("a.zip:10/b.zip:20")), (Files{{"a.zip", "10"}, {"b.zip", "20"}}));
  // Items split at slashes, and names split from sizes at a colon. A missing size is empty, text
  // after a second colon is dropped, and a trailing slash adds an empty item.
  EXPECT_EQ(Pairs(ReadFileList("a.zip/b.zip:20:extra/")), (Files{{"a.zip", ""}, {"b.zip", "20"}, {"", ""}}));
}

TEST(OrderInformation, AddsTheSerialLineOnlyWhenThereIsOne) {
  SelectedProduct product;
  product.orderNumber = "1001";
  product.certificate = "CERT-1";
  // Lines are joined with CRLF and values wrapped in <a> tags; the serial line appears only when
  // the serial is not empty.
  EXPECT_EQ(OrderInformation(product), "Order Number: 1001\r\nCertificate: <a>CERT-1</a>");
  product.serialNumber = "SN-9";
  EXPECT_EQ(OrderInformation(product),
            "Order Number: 1001\r\nCertificate: <a>CERT-1</a>\r\nSerial Number: <a>SN-9</a>");
}

TEST(IsOnSale, OnlyAStorePriceBelowTheListPrice) {
  const struct {
    const char* sale;
    const char* price;
    bool onSale;
  } cases[] = {
      {"12.00", "15.00", true},  {"15.00", "15.00", false}, {"", "15.00", false},     {"16", "15.00", false},
      {"9.5", "10", true},       {"0", "15.00", true},      {"1", "free", false},     {"abc", "15.00", false},
      {"9.5x", "10", false},     {"-5", "15.00", false},    {"-inf", "15.00", false}, {"nan", "15.00", false},
      {"1e999", "15.00", false}, {"12.00", "inf", false},
  };
  // The sale text must be wholly a finite number of at least 0 below a finite list price. Trailing
  // text, negative, infinite, NaN or overflowing values, and list prices like free or inf, all
  // mean not on sale.
  for (const auto& c : cases) EXPECT_EQ(IsOnSale(c.sale, c.price), c.onSale) << c.sale << " " << c.price;
}

TEST(DiscountedPrice, RoundsToCentsOrKeepsTheListPrice) {
  // The percent comes off the list price and the result is rounded to cents: 19.95 at 15 percent
  // is 16.9575, giving 16.96. A percent of 0 or below returns the list price as written.
  EXPECT_EQ(DiscountedPrice("19.95", 15), "16.96");  // 16.9575
  EXPECT_EQ(DiscountedPrice("24.95", 10), "22.46");  // 22.455
  EXPECT_EQ(DiscountedPrice("10", 5.5), "9.45");
  EXPECT_EQ(DiscountedPrice("19.95", 0), "19.95");
  EXPECT_EQ(DiscountedPrice("19.95", -3), "19.95");
}

CatalogRow Row(const std::string& id, const std::string& title, const std::string& price,
               const std::string& hidden = "No", const std::string& salePrice = "") {
  CatalogRow row;
  // Id, title and price are fields 0 to 2, hidden is field 7 after four empty fields, and the sale
  // price is field 12 after four more.
  FillCatalogRow(id + "\x01" + title + "\x01" + price + "\x01\x01\x01\x01\x01" + hidden +
                     "\x01\x01\x01\x01\x01" + salePrice,
                 row);
  return row;
}

CatalogProduct Product(const std::string& id, const std::string& offer,
                       const std::string& cartAttribute = "") {
  CatalogProduct product = {};
  CopyField(product.productId, id);
  CopyField(product.bundleOffer, offer);
  CopyField(product.cartAttribute, cartAttribute);
  return product;
}

TEST(PlanBundleOffer, ShowsAVisiblePartnerAboveFivePercent) {
  const std::vector<CatalogRow> rows = {Row("partner", "Hidden Partner", "10.00", "Yes"),
                                        Row("partner", "Harbour Tugs", "24.95"),
                                        Row("ghost", "Ghost", "10.00", "Yes"),
                                        Row("retired", "Retired", "legacy"),
                                        Row("bndl-pair", "The Pair", "30.00"),
                                        Row("owned", "Owned", "12.00")};
  // Both records carry the partner id, and the cart code comes from the first, 03.
  const std::vector<CatalogProduct> products = {Product("partner", "", "03"), Product("partner", "", "09")};
  const struct {
    const char* name;
    std::string id;
    std::string offer;
    bool shown;
    const char* text;
    const char* price;
  } cases[] = {
      {"ten percent", "p", "10|partner", true, "Add Harbour Tugs to your cart for 10% savings!", "22.46"},
      {"percent as written", "p", "5.50|partner", true, "Add Harbour Tugs to your cart for 5.50% savings!",
       "23.58"},
      {"exactly five", "p", "5|partner", false, "", ""},
      {"no number", "p", "many|partner", false, "", ""},
      {"no bar", "p", "15", false, "", ""},
      {"empty partner", "p", "15|", false, "", ""},
      {"unknown partner", "p", "15|nobody", false, "", ""},
      {"partner id in other letters", "p", "15|Partner", false, "", ""},
      {"hidden partner", "p", "15|ghost", false, "", ""},
      {"bundle", "bndl-pack", "20|partner", false, "", ""},
      {"bundle in capitals", "BNDL-pack", "20|partner", false, "", ""},
      {"whole price off", "p", "100|partner", true, "Add Harbour Tugs to your cart for 100% savings!",
       "0.00"},
      {"more than the price", "p", "150|partner", false, "", ""},
      {"infinite", "p", "inf|partner", false, "", ""},
      // Partners the cart could not take at the offer: no price, a bundle
      // (its components would replace the product's entry), one owned.
      {"partner without a price", "p", "15|retired", false, "", ""},
      {"bundle partner", "p", "15|bndl-pair", false, "", ""},
      {"owned partner", "p", "15|owned", false, "", ""},
  };
  const auto owns = [](const std::string& id) { return id == "owned"; };
  for (const auto& c : cases) {
    // An offer is a percent, a bar and a partner id. It is shown only for a percent above 5 and at
    // most 100, an exact id match on the first row that is not hidden (here Harbour Tugs, not the
    // hidden row before it), and a product id not starting with bndl- in any letters. The price is
    // 24.95 less 10 percent, 22.455, rounded to 22.46, and the text quotes the percent as written.
    const BundleOfferLine line = PlanBundleOffer(Product(c.id, c.offer), rows, products, owns);
    EXPECT_EQ(line.shown, c.shown) << c.name;
    EXPECT_EQ(line.text, c.text) << c.name;
    EXPECT_EQ(line.partnerPrice, c.price) << c.name;
    if (line.shown) {
      EXPECT_EQ(line.partnerId, "partner") << c.name;
      EXPECT_EQ(line.partnerTitle, "Harbour Tugs") << c.name;
      EXPECT_EQ(line.partnerCartCode, "03") << c.name;
    }
  }
  // No product record of the partner: no cart code.
  EXPECT_EQ(PlanBundleOffer(Product("p", "10|partner"), rows, {}).partnerCartCode, "");
}

// A partner offer is shown only when it costs less than the partner alone,
// and never at a price the store could not have meant.
TEST(PlanBundleOffer, NeverAboveWhatThePartnerCostsAlone) {
  // A valid sale price sets the limit the offer must beat, a refused one like -5 leaves the list
  // price as the limit, and a bad list price gives no offer.
  const std::vector<CatalogRow> rows = {
      Row("sale-low", "Deep Sale", "14.95", "No", "9.95"),
      Row("sale-mild", "Mild Sale", "14.95", "No", "12.00"),
      Row("sale-bad", "Bad Sale", "14.95", "No", "-5"),
      Row("no-cents", "No Cents", "10"),
      Row("list-inf", "Endless", "inf"),
      Row("list-neg", "Negative", "-5"),
      Row("list-big", "Big", "1e999"),
  };
  const struct {
    const char* offer;
    bool shown;
    const char* price;
  } cases[] = {
      {"15|sale-low", false, ""},     // 12.71 alone costs 9.95
      {"40|sale-low", true, "8.97"},  // below the sale price
      {"15|sale-mild", false, ""},   {"15|sale-bad", true, "12.71"}, {"10|no-cents", true, "9.00"},
      {"10|list-inf", false, ""},    {"10|list-neg", false, ""},     {"10|list-big", false, ""},
  };
  for (const auto& c : cases) {
    // 15 percent off 14.95 is 12.7075, or 12.71, which is above both 9.95 and 12.00, so neither
    // sale partner is offered. 40 percent gives 8.97, below 9.95, and 10 percent off 10 prints as
    // 9.00.
    const BundleOfferLine line = PlanBundleOffer(Product("p", c.offer), rows, {});
    EXPECT_EQ(line.shown, c.shown) << c.offer;
    EXPECT_EQ(line.partnerPrice, c.price) << c.offer;
  }
}

TEST(PlanPriceTexts, ButtonAndSaleLine) {
  CatalogProduct product = {};
  CopyField(product.price, "15.00");
  SelectedProduct selected;
  selected.price = "15.00";
  selected.salePrice = "12.00";
  // The texts follow the selected product's prices. A sale price below the list price goes into
  // the button and the sale line, and with the last argument true the button reads Remove.
  PriceTexts texts = PlanPriceTexts(product, selected, false);
  EXPECT_EQ(texts.button, "Add to Cart ($12.00)");
  EXPECT_EQ(texts.saleLine, "This product is on sale! Now: $12.00 (was $15.00).");
  EXPECT_EQ(PlanPriceTexts(product, selected, true).button, "Remove ($12.00)");

  selected.salePrice = "15.00";
  // A sale price equal to the list price is no sale, so the button shows the list price and there
  // is no sale line.
  texts = PlanPriceTexts(product, selected, false);
  EXPECT_EQ(texts.button, "Add to Cart ($15.00)");
  EXPECT_EQ(texts.saleLine, "");

  selected.price = "legacy";
  // A legacy price gives a button with no amount, reading Add to Cart even with the last argument
  // true.
  EXPECT_EQ(PlanPriceTexts(product, selected, true).button, "Add to Cart");
}

TEST(PicturePath, ProductPictureOrTheLegacyOne) {
  // Only the exact lowercase price word legacy selects /legacy.jpg; any other price builds the
  // path from vendor and product id.
  EXPECT_EQ(PicturePath("calder", "at4-tundra", "29.95"), "/vendors/calder/at4-tundra/product_main.jpg");
  EXPECT_EQ(PicturePath("calder", "old", "legacy"), "/legacy.jpg");
  EXPECT_EQ(PicturePath("calder", "old", "Legacy"), "/vendors/calder/old/product_main.jpg");
}

}  // namespace
