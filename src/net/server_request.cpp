#include "net/server_request.h"

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/win_handles.h"
#include "net/reply_text.h"
#include "net/store_address.h"

namespace {

const char kUserAgent[] = "Kestrum 3/0";
// No connection is kept for a later exchange: WinINet sends a request again
// when a kept connection closes without a reply, and a store that took a
// purchase before it went quiet would then see it twice.
const char kRequestHeaders[] =
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Connection: close\r\n";
const DWORD kSecureFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE;
const DWORD kPlainFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
const DWORD kReadChunk = 10240;

unsigned long storeExchangeTimeoutMs = kStoreExchangeTimeoutMs;

// Each connect, send and receive of the exchange ends after the time-out.
void SetTimeouts(HINTERNET handle) {
  DWORD timeout = StoreExchangeTimeout();
  for (const DWORD option :
       {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
    InternetSetOptionA(handle, option, &timeout, sizeof timeout);
}

// A connection closed before the announced length reads like the end of the
// reply; the length tells the two apart. A reply without one is taken whole.
bool ReplyIsWhole(HINTERNET request, std::int64_t received) {
  char text[32] = {};
  DWORD size = sizeof text;
  if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return true;
  const long long announced = std::strtoll(text, nullptr, 10);
  return received >= announced;
}

}  // namespace

void SetStoreExchangeTimeout(unsigned long milliseconds) {
  storeExchangeTimeoutMs = milliseconds != 0 ? milliseconds : kStoreExchangeTimeoutMs;
}

unsigned long StoreExchangeTimeout() { return storeExchangeTimeoutMs; }

void ServerRequest::SetUrl(const std::string& address) { CopyField(url, address); }

int ServerRequest::Perform() {
  hasData = 0;
  receivedBytes = 0;
  response.clear();

  const bool isSecure = secure == 1;
  const UrlParts parts = SplitUrl(FieldText(url));
  // The address names the port when the store does not listen on the
  // scheme's default one.
  const INTERNET_PORT port = static_cast<INTERNET_PORT>(
      parts.port != 0 ? parts.port : (isSecure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT));

  InternetHandle session(InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return kNoSession;
  SetTimeouts(session.get());
  InternetHandle connection(InternetConnectA(session.get(), parts.host.c_str(), port, nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return kNoConnection;
  InternetHandle request(HttpOpenRequestA(connection.get(), isSecure ? "POST" : nullptr, parts.path.c_str(),
                                          nullptr, nullptr, nullptr, isSecure ? kSecureFlags : kPlainFlags,
                                          0));
  if (!request) return kNoRequest;
  SetTimeouts(request.get());

  // A failed send (a time-out among them) shows up below as an empty or
  // failed read.
  const std::string& sent = bodyText ? *bodyText : body;
  HttpSendRequestA(request.get(), kRequestHeaders, sizeof kRequestHeaders - 1, const_cast<char*>(sent.data()),
                   static_cast<DWORD>(sent.size()));

  const int result = ReadReply(request.get());
  if (result != kDone) {
    // A reply cut short is no reply: callers take the empty one as a failure.
    std::string().swap(response);
    receivedBytes = 0;
  }
  hasData = receivedBytes != 0 ? 1 : 0;
  return result;
}

int ServerRequest::ReadReply(void* request) {
  try {
    std::vector<char> chunk(kReadChunk);
    for (;;) {
      DWORD read = 0;
      if (!InternetReadFile(request, chunk.data(), kReadChunk, &read)) return kReadFailed;
      if (read == 0) return ReplyIsWhole(request, receivedBytes) ? kDone : kReadFailed;
      if (receivedBytes + read > maxReplyBytes) return kReplyTooLong;
      response.append(chunk.data(), read);
      receivedBytes += read;
    }
  } catch (const std::bad_alloc&) {
    return kReadFailed;
  }
}
