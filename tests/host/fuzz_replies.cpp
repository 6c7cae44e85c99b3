// Fuzzes the agent's readers one at a time: the first byte of an input picks
// the reader, the rest is what it reads. The readers: the catalog with the
// list plan and the panel texts built on it, the purchases reply, one purchase
// record, the credential cipher, picture headers, the split and encode
// helpers, the notice, a cart filled from a catalog, the account details and
// terms, the coupon reply and the checkout replies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "account/account_form.h"
#include "account/credential_cipher.h"
#include "account/purchase_records.h"
#include "base/message_box_rules.h"
#include "cart/cart_rules.h"
#include "cart/checkout_rules.h"
#include "cart/coupon_rules.h"
#include "catalog/catalog_records.h"
#include "catalog/product_list_plan.h"
#include "download/download_files.h"
#include "download/download_status.h"
#include "download/file_link_rules.h"
#include "net/reply_text.h"
#include "net/store_address.h"
#include "notices/notification_reply.h"
#include "product/picture_bytes.h"
#include "product/selected_product.h"

namespace {

// The catalog, then the list for a filter the customer can choose. The first
// byte of `input` picks the filter and who is logged in; the reply follows.
void FuzzCatalogAndList(const std::string& input) {
  if (input.empty()) return;
  const unsigned choice = static_cast<unsigned char>(input[0]);
  const std::string reply = input.substr(1);
  std::vector<std::string> records;
  std::vector<CatalogRow> rows;
  if (ParseCatalogReply(reply, static_cast<long>(reply.size()), records, rows) <= 0) return;
  std::vector<CatalogProduct> products(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) FillCatalogProduct(rows[i], products[i]);

  std::string filter;
  switch (choice % 4) {
    case 0:
      filter = kAllCategories;
      break;
    case 1:
      filter = kMyLibrary;
      break;
    case 2:
      filter = kCategorySeparatorEntry;
      break;
    default:
      if (!products.empty()) filter = CategoryText(products[(choice / 4) % products.size()]);
  }
  // Nobody logged in, an account that owns nothing, or one that owns the odd-length ids.
  const int ownership = static_cast<int>((choice / 16) % 3) - 1;
  const PurchaseLookup owned = [ownership](const std::string& id) {
    return ownership > 0 ? static_cast<int>(id.size() % 2) : ownership;
  };
  for (const ProductListEntry& entry : PlanProductList(products, filter, owned)) {
    if (entry.productIndex >= products.size()) __builtin_trap();
    const bool isOwned = entry.priceText == "Library";
    if (filter == kMyLibrary && (!isOwned || !entry.shown)) __builtin_trap();
    if (filter == kAllCategories && !entry.shown) __builtin_trap();
    if (choice % 4 > 1 && !filter.empty() && entry.shown != (entry.categoryText == filter)) __builtin_trap();
  }
  for (const CatalogProduct& product : products) {
    PlanBundleOffer(product, rows, products);
    SelectedProduct selected;
    selected.price = product.price;
    selected.salePrice = product.salePrice;
    PlanPriceTexts(product, selected, choice % 2 == 0);
  }
}

void FuzzPurchases(const std::string& reply) {
  PurchasesReply purchases;
  const int count = ReadPurchasesReply(reply, purchases);
  if (count < 0) return;
  if (purchases.purchases.size() != static_cast<std::size_t>(count) + 1) __builtin_trap();
  std::string record;
  FindPurchaseRecord(purchases.purchases, reply.substr(0, reply.size() % 12), &record);
}

void FuzzPurchaseRecord(const std::string& record) {
  SelectedProduct purchase;
  TakePurchaseRecord(purchase, record);
  ReadFileList(purchase.fileName);
  OrderInformation(purchase);
}

// The saved password: any stored text deciphers without harm, and every text
// without a zero byte comes back from its stored form.
void FuzzCredentials(const std::string& text) {
  CredentialCipher(text, CipherDirection::kDecipher);
  const std::string password = text.substr(0, std::min(text.find('\0'), kMaxCipherText));
  const std::string stored = CredentialCipher(password, CipherDirection::kEncipher);
  if (CredentialCipher(stored, CipherDirection::kDecipher) != password) __builtin_trap();
  EscapeCredential(text);
}

void FuzzPicture(const std::string& bytes) {
  PictureSize pictureSize;
  ReadPictureSize(bytes, pictureSize);
  PictureWorthDecoding(bytes);
}

void FuzzTextHelpers(const std::string& text) {
  const char separator = text.empty() ? '|' : text[0];
  std::size_t total = 0;
  for (const std::string& piece : SplitText(text, separator)) total += piece.size() + 1;
  if (total != text.size() + 1) __builtin_trap();
  FormEncode(text);
  LenientInt32(text);
  SplitUrl(text);
}

void FuzzNotice(const std::string& reply) {
  std::string noticeId = "1";
  std::string noticeText;
  if (ReadNotificationReply(reply, noticeId, noticeText) == 1 &&
      noticeId.size() + noticeText.size() > reply.size())
    __builtin_trap();
  ShouldShowNotice(noticeId, noticeText, reply.substr(reply.size() / 2));

  // The notice as the dialog's edit control gets it: nothing lost or added but line breaks.
  std::string shown =
      BreakLongLines(noticeText, 2 + reply.size() % 64, [](unsigned char b) { return b >= 0xA0; });
  for (std::size_t at = 0; (at = shown.find("\r\n", at)) != std::string::npos;) shown.erase(at, 2);
  std::string original = noticeText;
  for (std::size_t at = 0; (at = original.find("\r\n", at)) != std::string::npos;) original.erase(at, 2);
  if (shown != original) __builtin_trap();
}

// A file server's answer: any Content-Range gives a total of at most 20
// digits, a resume never goes on with another total, and every status text
// stays within its limit. Then the status,
// record and file link readers.
void FuzzDownload(const std::string& reply) {
  ServerAnswer answer;
  answer.status = reply.size() % 2 ? 206 : 200;
  answer.contentLength = reply.size();
  answer.contentRange = reply;
  FileIdentity first;
  first.known = reply.size() % 3 == 0;
  first.total = reply.size();
  const TransferPlan plan = PlanTransfer(answer, reply.size() / 3, reply.size() % 5, first);
  if (plan.ok && plan.totalText.size() > 20) __builtin_trap();
  // Bytes that follow a part on disk are of the file that part is of.
  if (plan.ok && plan.askAgainWhole) __builtin_trap();
  if (plan.ok && first.known && plan.startOffset != 0 && plan.total != first.total) __builtin_trap();
  StatusUpdate update;
  update.bytesDone = plan.startOffset;
  update.total = plan.total;
  update.totalText = reply;
  update.bytesThisRun = reply.size();
  update.elapsedMilliseconds = reply.size() % 7;
  update.state = kStateDownloading;
  if (ComposeStatus(update).size() > kStatusTextLimit) __builtin_trap();
  ReadStatus(reply);
  ProgressBytes(reply, static_cast<int>(reply.size() % 120));
  // A name the store sends either stays in the folder or is refused (each
  // byte read as one unit, as Latin-1 converts it).
  std::u16string units;
  for (const char c : reply) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  if (IsSafeFileName(units) && reply.find_first_of("\\/:") != std::string::npos) __builtin_trap();
  ReadRecordLines(reply);
  std::string fileId;
  FileIdOfLink(reply, fileId);
}

// Every product of a catalog, bundles expanded, into a cart: never more than
// its slots. The first byte of `input` is the tax rate's first character.
void FuzzCart(const std::string& input) {
  std::vector<std::string> records;
  std::vector<CatalogRow> rows;
  if (ParseCatalogReply(input, static_cast<long>(input.size()), records, rows) <= 0) return;
  CartShop shop;
  shop.storeReady = shop.loggedIn = true;
  shop.taxRate = input.substr(0, 6);
  shop.vendorId = "calder";
  shop.catalogRows = &rows;
  shop.owns = [](const std::string& id) { return id.size() % 5 == 0; };
  CartSlots cart{};
  bool cartHasItems = false;
  for (const CatalogRow& row : rows) {
    AddCartEntry(cart, cartHasItems, shop,
                 {FieldText(row.productId), FieldText(row.title), FieldText(row.price), "", "01",
                  FieldText(row.bundleOffer).substr(0, 16)});
    if (CountCartEntries(cart) > kCartSlotCount) __builtin_trap();
  }
  SumCart(cart);
  for (const CatalogRow& row : rows) RemoveCartEntry(cart, cartHasItems, FieldText(row.productId));
}

// The account details: each value within its edit's limit; the terms within theirs.
void FuzzAccount(const std::string& reply) {
  AccountDetails details;
  if (ReadAccountDetails(reply, details) && details.firstName.size() > FieldRule(kFirstName).limit)
    __builtin_trap();
  FindCountryIndex(reply.substr(0, reply.size() % 40));
  if (TermsText(reply).size() > kMaxTermsLength) __builtin_trap();
}

void FuzzCoupon(const std::string& reply) {
  const CouponReply coupon = ReadCouponReply(reply, reply.size() % 2 == 0);
  IsPriceText(coupon.price);
}

// Checkout replies: a token is never longer than 16, and an approval's order
// number is the rest of the reply.
void FuzzCheckout(const std::string& reply) {
  std::string token;
  if (ReadPayPalReply(reply, &token) == PayPalReply::kSession && token.size() > kPayPalTokenLength)
    __builtin_trap();
  if (ReadPurchaseReply(reply) == PurchaseOutcome::kApproved && OrderNumber(reply).size() + 9 != reply.size())
    __builtin_trap();
  if (ShownReplyText(reply).size() > 512) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using Reader = void (*)(const std::string&);
  static const Reader kReaders[] = {FuzzCatalogAndList, FuzzPurchases,   FuzzPurchaseRecord, FuzzCredentials,
                                    FuzzPicture,        FuzzTextHelpers, FuzzNotice,         FuzzCart,
                                    FuzzAccount,        FuzzCoupon,      FuzzCheckout,       FuzzDownload};
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])](input);
  return 0;
}
