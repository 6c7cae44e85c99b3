// One exchange with the store web server, as every store operation makes it:
// the request made, sent and read, and any failure turned into a result.
#pragma once

#include <cstdint>
#include <string>

#include "net/server_request.h"

// HTTPS with a POST of the form body, or plain HTTP with a GET.
enum class StoreScheme { kSecurePost, kPlainGet };

struct StoreReply {
  // A ServerRequest::Result, or kExchangeFailed when the exchange could not
  // be made at all (no memory for it).
  int result = kExchangeFailed;
  // The reply exactly as received; empty when the exchange failed.
  std::string text;
  std::int64_t receivedBytes = 0;

  static const int kExchangeFailed = -1;
  bool Done() const { return result == ServerRequest::kDone; }
  // The request went out but no reply came back whole (an empty one
  // included): the store may have acted on it all the same.
  bool ReplyLost() const {
    return (Done() && text.empty()) || result == ServerRequest::kReadFailed ||
           result == ServerRequest::kReplyTooLong;
  }
};

// Sends body to path of the store web server and reads the whole reply. The
// body is sent from the caller's text, never copied. Never throws.
StoreReply ExchangeWithStore(StoreScheme scheme, const std::string& path, const std::string& body,
                             std::int64_t maxReplyBytes = kMaxReplyBytes);
