// One blocking HTTP exchange with the store web server through WinINet.
#pragma once

#include <cstdint>
#include <string>

// The form fragment most store requests carry right after their action.
extern const char clientVersionParams[];

// Every store exchange runs on the user-interface thread, so each connect,
// send and receive ends after this long, as the download engine's receive.
const unsigned long kStoreExchangeTimeoutMs = 30000;
// Tests set a shorter time-out; 0 restores kStoreExchangeTimeoutMs.
void SetStoreExchangeTimeout(unsigned long milliseconds);
unsigned long StoreExchangeTimeout();

// Above the largest reply the agent takes: a catalog of its 2000 records
// at their full widths. Pictures have a lower cap of their own.
const std::int64_t kMaxReplyBytes = 48ll * 1024 * 1024;

class ServerRequest {
 public:
  // Result codes of Perform. From kNoSession on, the exchange failed and
  // response is empty.
  enum Result {
    kDone = 0,
    kNoSession = 1,
    kNoConnection = 2,
    kNoRequest = 3,
    // The reply could not be read whole: time-out, connection lost, or no
    // memory for it.
    kReadFailed = 4,
    // The reply is longer than maxReplyBytes.
    kReplyTooLong = 5,
  };

  // 1: HTTPS and POST; anything else: plain HTTP and GET.
  unsigned char secure = 0;
  // The full address, at most 255 characters.
  char url[256] = {};
  // The form body; sent with GET too.
  std::string body;
  // When set, sent instead of body: the caller's text is not copied (a
  // purchase body holds card data that its owner wipes).
  const std::string* bodyText = nullptr;
  // The reply body exactly as received, NUL bytes included.
  std::string response;
  std::int64_t receivedBytes = 0;
  int hasData = 0;
  // A longer reply fails the exchange rather than being cut.
  std::int64_t maxReplyBytes = kMaxReplyBytes;

  void SetUrl(const std::string& address);
  void SetBody(const std::string& text) { body = text; }
  // Runs the exchange to the end of the reply. The HTTP status is not looked
  // at: a reply body is a reply.
  int Perform();
  std::string ResponseText() const { return response; }

 private:
  // Reads the reply of an open request handle into response.
  int ReadReply(void* request);
};
