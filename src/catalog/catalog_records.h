// The catalog reply and its fixed-width product records. No window code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One product record as parsed from the catalog reply. Every field is a
// NUL-terminated text; a field of width w holds at most w - 1 characters.
struct CatalogRow {
  char productId[17];
  char title[101];
  char price[7];
  char field3[11];
  char description[15001];
  char summary[201];
  char categories[151];
  char hidden[4];
  char field8[3];
  char field9[151];
  char field10[151];
  char field11[101];
  char salePrice[7];
  char field13[5];
  char cartAttribute[3];
  char field15[3];
  char supportUrl[256];
  char field17[3];
  char bundleOffer[181];
};

// The product record the rest of the program works with: the same fields,
// some with other widths, and the coupon applied to the product.
struct CatalogProduct {
  char productId[21];
  char title[101];
  char price[11];
  char field3[11];
  char description[15001];
  char summary[201];
  char categories[151];
  char hidden[4];
  char field8[3];
  char field9[101];
  char field10[101];
  char field11[12];
  char salePrice[11];
  char couponCode[25];  // a coupon code holds up to 24 characters
  char field13[5];
  char cartAttribute[3];
  char field15[3];
  char supportUrl[256];
  char field17[2];
  char bundleOffer[181];
};

const int kCatalogFieldCount = 19;
// A reply with more product records than this is refused as a failure: no
// vendor sells that many, and each record takes some 16 KB twice over.
const std::size_t kMaxCatalogProducts = 2000;

// Results of reading a catalog reply.
enum CatalogResult {
  kCatalogEmpty = 0,        // empty, "Error:1", or only the header
  kCatalogFailed = -1,      // not ready, or the exchange or parse failed
  kCatalogOldVersion = -2,  // "err:version"
  kCatalogWebPage = -3,     // a web page instead of data
};

// Reads a catalog reply into its records (split at 0x02) and product rows.
// Returns the number of products or one of the results above.
int ParseCatalogReply(const std::string& reply, std::int64_t receivedBytes,
                      std::vector<std::string>& replyRecords, std::vector<CatalogRow>& rows);

// Fills row from the fields of one reply record (split at 0x01); missing
// fields stay empty, long values are cut to their field.
void FillCatalogRow(const std::string& record, CatalogRow& row);

// The product record of a row; couponCode stays empty.
void FillCatalogProduct(const CatalogRow& row, CatalogProduct& product);
