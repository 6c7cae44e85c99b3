/*
 * Reads the catalog reply into fixed-width product rows and copies rows into product records.
 * ParseCatalogReply first checks the reply for the special texts, then splits it into records at
 * 0x02. It treats the text before the first separator as a header and fills one CatalogRow from
 * each later record through FillCatalogRow. FillCatalogProduct copies a row field by field into
 * the CatalogProduct widths used elsewhere.
 */
#include "catalog/catalog_records.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "net/reply_text.h"

namespace {

const char kRecordSeparator = '\x02';
const char kFieldSeparator = '\x01';

}  // namespace

void FillCatalogRow(const std::string& record, CatalogRow& row) {
  // Zeroed first, so the bytes a copy leaves unset stay NUL.
  std::memset(&row, 0, sizeof row);
  std::vector<std::string> fields = SplitText(record, kFieldSeparator);
  // Missing fields become empty strings, so indexes 0 to 18 below always exist; fields past the
  // 19th are dropped.
  fields.resize(kCatalogFieldCount);
  CopyField(row.productId, fields[0]);
  CopyField(row.title, fields[1]);
  CopyField(row.price, fields[2]);
  CopyField(row.field3, fields[3]);
  CopyField(row.description, fields[4]);
  CopyField(row.summary, fields[5]);
  CopyField(row.categories, fields[6]);
  CopyField(row.hidden, fields[7]);
  CopyField(row.field8, fields[8]);
  CopyField(row.field9, fields[9]);
  CopyField(row.field10, fields[10]);
  CopyField(row.field11, fields[11]);
  CopyField(row.salePrice, fields[12]);
  CopyField(row.field13, fields[13]);
  CopyField(row.cartAttribute, fields[14]);
  CopyField(row.field15, fields[15]);
  CopyField(row.supportUrl, fields[16]);
  CopyField(row.field17, fields[17]);
  CopyField(row.bundleOffer, fields[18]);
}

void FillCatalogProduct(const CatalogRow& row, CatalogProduct& product) {
  // The zeroing is also what leaves couponCode empty, since no copy below sets it.
  std::memset(&product, 0, sizeof product);
  CopyField(product.productId, FieldText(row.productId));
  CopyField(product.title, FieldText(row.title));
  CopyField(product.price, FieldText(row.price));
  CopyField(product.field3, FieldText(row.field3));
  CopyField(product.description, FieldText(row.description));
  CopyField(product.summary, FieldText(row.summary));
  CopyField(product.categories, FieldText(row.categories));
  CopyField(product.hidden, FieldText(row.hidden));
  CopyField(product.field8, FieldText(row.field8));
  CopyField(product.field9, FieldText(row.field9));
  CopyField(product.field10, FieldText(row.field10));
  CopyField(product.field11, FieldText(row.field11));
  CopyField(product.salePrice, FieldText(row.salePrice));
  CopyField(product.field13, FieldText(row.field13));
  CopyField(product.cartAttribute, FieldText(row.cartAttribute));
  CopyField(product.field15, FieldText(row.field15));
  CopyField(product.supportUrl, FieldText(row.supportUrl));
  CopyField(product.field17, FieldText(row.field17));
  CopyField(product.bundleOffer, FieldText(row.bundleOffer));
}

int ParseCatalogReply(const std::string& reply, std::int64_t receivedBytes,
                      std::vector<std::string>& replyRecords, std::vector<CatalogRow>& rows) {
  replyRecords.clear();
  rows.clear();
  // These texts are tested before any counting, so an error or web page is never read as records.
  if (StartsWith(reply, "<!DOCTYPE")) return kCatalogWebPage;
  if (reply == "err:version") return kCatalogOldVersion;
  if (StartsWith(reply, "Error:1")) return kCatalogEmpty;
  if (receivedBytes < 1) return kCatalogEmpty;
  // One product per separator. For example, "H\x02A\x02B" has two separators, so it gives two
  // products, filled from "A" and "B".
  const std::size_t productCount = std::count(reply.begin(), reply.end(), kRecordSeparator);
  // The cap is tested before anything is allocated.
  if (productCount > kMaxCatalogProducts) return kCatalogFailed;
  try {
    replyRecords = SplitText(reply, kRecordSeparator);
    rows.resize(productCount);
    // The index i + 1 skips the header record.
    for (std::size_t i = 0; i < productCount; ++i) FillCatalogRow(replyRecords[i + 1], rows[i]);
    return static_cast<int>(productCount);
  } catch (const std::bad_alloc&) {
    replyRecords.clear();
    rows.clear();
    return kCatalogFailed;
  }
}
