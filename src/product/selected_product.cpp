/*
 * Turns purchase records and catalog products into SelectedProduct fields and the panel's texts,
 * with no window calls. A purchase record is split on "*" and written field by field through one
 * pointer table, and a several-file name is split on "/" and ":". Bundle offers and button texts
 * are planned from catalog fields, with prices read as atof reads them.
 */
#include "product/selected_product.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "catalog/money_text.h"
#include "net/reply_text.h"

namespace {

// The purchase fields in record order.
std::string* PurchaseFields(SelectedProduct& product, std::size_t index) {
  // The table is built on each call from the product passed in, so position i is the i-th record
  // field; index must be below kPurchaseFieldCount, and both loops here count 0 to 13.
  std::string* const fields[kPurchaseFieldCount] = {
      &product.productId, &product.title,  &product.fileName,    &product.version,      &product.fileSize,
      &product.field5,    &product.field6, &product.certificate, &product.serialNumber, &product.cartCode,
      &product.field10,   &product.price,  &product.postProcess, &product.orderNumber};
  return fields[index];
}

// The first visible catalog row of a product id.
const CatalogRow* VisibleRow(const std::vector<CatalogRow>& rows, const std::string& productId) {
  for (const CatalogRow& row : rows)
    if (FieldText(row.productId) == productId && FieldText(row.hidden) == "No") return &row;
  return nullptr;
}

}  // namespace

void ClearPanelTexts(SelectedProduct& product) {
  for (std::size_t i = 0; i < kPurchaseFieldCount; ++i) PurchaseFields(product, i)->clear();
  product.bundleOffer.clear();
  product.bundlePartnerId.clear();
  product.bundlePartnerTitle.clear();
  product.bundlePartnerPrice.clear();
  product.bundlePartnerCartCode.clear();
}

void TakePurchaseRecord(SelectedProduct& product, const std::string& record) {
  // Example: "a*b" gives productId "a" and title "b", and the other twelve fields end up empty.
  const std::vector<std::string> fields = SplitText(record, '*');
  for (std::size_t i = 0; i < kPurchaseFieldCount; ++i)
    *PurchaseFields(product, i) = i < fields.size() ? fields[i] : std::string();
}

// A single "/" anywhere in the text is enough.
bool NamesSeveralFiles(const std::string& fileName) { return fileName.find('/') != std::string::npos; }

std::vector<FileEntry> ReadFileList(const std::string& fileName) {
  std::vector<FileEntry> files;
  // Example: "x.zip:100/y.zip" gives {x.zip, 100} and {y.zip, empty size}.
  for (const std::string& item : SplitText(fileName, '/')) {
    const std::vector<std::string> parts = SplitText(item, ':');
    files.push_back({parts[0], parts.size() > 1 ? parts[1] : std::string()});
  }
  return files;
}

std::string OrderInformation(const SelectedProduct& product) {
  // Lines are joined with "\r\n", and the certificate and serial are wrapped in <a> so that they
  // show as links.
  std::string text =
      "Order Number: " + product.orderNumber + "\r\nCertificate: <a>" + product.certificate + "</a>";
  if (!product.serialNumber.empty()) text += "\r\nSerial Number: <a>" + product.serialNumber + "</a>";
  return text;
}

// Example: "12.50" reads as 12.5, and "legacy" reads as 0.
double PriceNumber(const std::string& text) { return std::atof(text.c_str()); }

bool IsOnSale(const std::string& salePrice, const std::string& price) {
  // Example: a sale price of "8" against "10" is a sale; either price failing IsStorePrice means
  // no sale.
  return IsStorePrice(salePrice) && IsStorePrice(price) && PriceNumber(salePrice) < PriceNumber(price);
}

bool IsBundleId(const std::string& productId) {
  static const char kPrefix[] = "bndl-";
  // The match ignores case, so "BNDL-x" counts, and anything shorter than the five-character
  // prefix does not.
  if (productId.size() < sizeof kPrefix - 1) return false;
  for (std::size_t i = 0; i < sizeof kPrefix - 1; ++i)
    if (std::tolower(static_cast<unsigned char>(productId[i])) != kPrefix[i]) return false;
  return true;
}

std::string DiscountedPrice(const std::string& listPrice, double percent) {
  // The negated test also returns the list price for a NaN percent.
  if (!(percent > 0)) return listPrice;
  const double factor = (100 - percent) / 100;
  // Rounds half up to cents. Example: "19.99" at 25 gives 19.99 * 0.75 = 14.9925, then 1499.25 +
  // 0.5 floors to 1499, which prints as "14.99".
  const double price = std::floor(PriceNumber(listPrice) * factor * 100 + 0.5) / 100;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", price);
  return text;
}

BundleOfferLine PlanBundleOffer(const CatalogProduct& product, const std::vector<CatalogRow>& rows,
                                const std::vector<CatalogProduct>& products,
                                const std::function<bool(const std::string&)>& ownsProduct) {
  BundleOfferLine line;
  const std::string offer = FieldText(product.bundleOffer);
  // A product without an offer, or one that is itself a bundle, gets no line.
  if (offer.empty() || IsBundleId(FieldText(product.productId))) return line;
  // The offer reads "percent|partnerId", for example "15|abc".
  const std::vector<std::string> parts = SplitText(offer, '|');
  // An offer without "|" names no partner.
  if (parts.size() < 2 || parts[1].empty()) return line;
  const double percent = PriceNumber(parts[0]);
  const CatalogRow* partner = VisibleRow(rows, parts[1]);
  // The partner must have a visible row, and the percent must be above 5: "5" gives no line, while
  // "5.5" does.
  if (!partner || !(percent > 5.0)) return line;
  // Only a partner the cart takes at the offered price: one with a store
  // price ("legacy" or "beta" would go in at 0.00), not a bundle (its
  // components would take the product's place), not one the account owns.
  const std::string alone = AlonePrice(FieldText(partner->price), FieldText(partner->salePrice));
  if (alone.empty() || IsBundleId(parts[1])) return line;
  if (ownsProduct && ownsProduct(parts[1])) return line;
  const std::string price = DiscountedPrice(FieldText(partner->price), percent);
  // A discount above 100 percent would put a negative amount into the cart,
  // and an offer not below what the partner costs alone (on sale, say) is
  // no offer.
  if (!IsStorePrice(price) || !(PriceNumber(price) < PriceNumber(alone))) return line;

  line.shown = true;
  line.partnerId = parts[1];
  line.partnerTitle = FieldText(partner->title);
  // The percent appears as written in the offer, so "15" reads "15% savings".
  line.text = "Add " + line.partnerTitle + " to your cart for " + parts[0] + "% savings!";
  line.partnerPrice = price;
  // The cart code comes from the first catalog product with the partner's id, and stays empty when
  // there is none.
  for (const CatalogProduct& candidate : products) {
    if (FieldText(candidate.productId) != line.partnerId) continue;
    line.partnerCartCode = FieldText(candidate.cartAttribute);
    break;
  }
  return line;
}

PriceTexts PlanPriceTexts(const CatalogProduct& product, const SelectedProduct& selected, bool inCart) {
  PriceTexts texts;
  // Example: a product priced "10" and not in the cart gives "Add to Cart ($10.00)".
  texts.button = inCart ? "Remove ($" : "Add to Cart ($";
  if (IsOnSale(selected.salePrice, selected.price)) {
    texts.button += StorePriceText(selected.salePrice);
    texts.saleLine =
        "This product is on sale! Now: $" + selected.salePrice + " (was $" + selected.price + ").";
  } else {
    // The price as the cart takes it: "10" is shown as "10.00".
    const std::string price = FieldText(product.price);
    // A price that is not a store price is shown as written.
    texts.button += IsStorePrice(price) ? StorePriceText(price) : price;
  }
  texts.button += ")";
  // A legacy product's button is replaced after it is built, so it shows no price at all.
  if (selected.price == "legacy") texts.button = "Add to Cart";
  return texts;
}

std::string PicturePath(const std::string& vendorId, const std::string& productId, const std::string& price) {
  // Every legacy product shares the same picture.
  if (price == "legacy") return "/legacy.jpg";
  return "/vendors/" + vendorId + "/" + productId + "/product_main.jpg";
}
