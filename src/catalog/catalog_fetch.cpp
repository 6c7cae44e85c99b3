#include "catalog/catalog.h"

#include "net/reply_text.h"
#include "net/store_exchange.h"

// A catalog of as many records as the agent takes, each at its full widths,
// must fit the store exchange's reply cap.
static_assert(kMaxCatalogProducts * sizeof(CatalogRow) + 4096 < kMaxReplyBytes,
              "the reply cap is above the largest catalog");

namespace {

int ClearedCatalog(CatalogState& catalog) {
  catalog.replyRecords.clear();
  catalog.catalogRows.clear();
  return kCatalogFailed;
}

}  // namespace

int FetchCatalog(const VendorState& vendor, CatalogState& catalog) {
  if (!vendor.storeReady) return kCatalogFailed;
  try {
    catalog.requestBody = "action=catalog&vendorid=" + vendor.requestVendorId + clientVersionParams +
                          "&channel=" + "0" + "&productid=" + "";
    const StoreReply reply =
        ExchangeWithStore(StoreScheme::kSecurePost, "/v7udizaduv1.asp", catalog.requestBody);
    // An exchange that could not be made at all is a failure, not an empty catalog.
    if (reply.result == StoreReply::kExchangeFailed) return ClearedCatalog(catalog);
    const int result =
        ParseCatalogReply(reply.text, reply.receivedBytes, catalog.replyRecords, catalog.catalogRows);
    if (result > 0 || (result == kCatalogEmpty && !catalog.replyRecords.empty()))
      catalog.catalogLoaded = true;
    return result;
  } catch (const std::exception&) {
    return ClearedCatalog(catalog);
  }
}

int MakeCatalogProduct(const CatalogState& catalog, int index, CatalogProduct& product) {
  if (!catalog.catalogLoaded || index < 0 || static_cast<std::size_t>(index) >= catalog.catalogRows.size())
    return -1;
  FillCatalogProduct(catalog.catalogRows[index], product);
  return 1;
}
