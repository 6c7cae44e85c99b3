/*
 * Runs one store exchange. It builds a ServerRequest for the scheme and path, points it at the
 * caller's body without copying it, performs it and moves the reply text out. A standard exception
 * on the way leaves a default reply whose result is kExchangeFailed.
 */
#include "net/store_exchange.h"

#include <exception>
#include <memory>

#include "base/win_handles.h"
#include "net/store_address.h"

StoreReply ExchangeWithStore(StoreScheme scheme, const std::string& path, const std::string& body,
                             std::int64_t maxReplyBytes) {
  StoreReply reply;
  // Every store exchange blocks the window thread until the reply is read.
  const WaitCursor waiting;
  try {
    const bool secure = scheme == StoreScheme::kSecurePost;
    auto request = std::make_unique<ServerRequest>();
    request->secure = secure ? 1 : 0;
    request->bodyText = &body;
    request->maxReplyBytes = maxReplyBytes;
    request->SetUrl(StoreUrl(secure, path));
    reply.result = request->Perform();
    reply.receivedBytes = request->receivedBytes;
    reply.text = std::move(request->response);
  } catch (const std::exception&) {
    reply = StoreReply();
  }
  return reply;
}
