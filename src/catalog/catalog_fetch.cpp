#include <cstring>
#include <memory>

#include "app/store_session.h"
#include "catalog/catalog.h"
#include "net/server_request.h"
#include "net/store_address.h"

// A catalog of as many records as the agent takes, each at its full widths,
// must fit the store exchange's reply cap.
static_assert(kMaxCatalogProducts * sizeof(CatalogRow) + 4096 < kMaxReplyBytes,
              "the reply cap is above the largest catalog");

int FetchCatalog(StoreSession& session) {
  if (!session.storeReady) return kCatalogFailed;
  try {
    session.requestBody = "action=catalog&vendorid=" + session.requestVendorId +
                          clientVersionParams + "&channel=" + "0" + "&productid=" + "";
    auto request = std::make_unique<ServerRequest>();
    request->secure = 1;
    request->SetBody(session.requestBody);
    request->SetUrl(StoreUrl(true, "/v7udizaduv1.asp"));
    request->Perform();
    const int result = ParseCatalogReply(request->response, request->receivedBytes,
                                         session.replyRecords, session.catalogRows);
    if (result > 0 || (result == kCatalogEmpty && !session.replyRecords.empty()))
      session.catalogLoaded = true;
    return result;
  } catch (const std::exception&) {
    session.replyRecords.clear();
    session.catalogRows.clear();
    return kCatalogFailed;
  }
}

int MakeCatalogProduct(const StoreSession& session, int index, CatalogProduct& product) {
  if (!session.catalogLoaded || index < 0 ||
      static_cast<std::size_t>(index) >= session.catalogRows.size())
    return -1;
  FillCatalogProduct(session.catalogRows[index], product);
  return 1;
}
