// Test-side client of storesim's control interface, written on WinINet
// directly so that it does not share the agent's request code.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct LoggedRequest {
  std::string method;
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string refusal;  // e.g. "refused 403 on http" when storesim did not answer it

  // The value of a header, compared without regard to letter case; empty when absent.
  std::string Header(const std::string& name) const;
};

namespace sim {

// Clears scripted replies, faults and the log.
void Reset();
// The next `times` requests to path (and form action, when given) get reply.
void Script(const std::string& path, const std::string& action, const std::string& reply, int times = 1);
// The next matching request has its connection dropped.
void Drop(const std::string& path, const std::string& action, int times = 1);
// The next matching request is handled by the store (an update is stored),
// then its connection is dropped without a reply.
void DropAfterApplying(const std::string& path, const std::string& action);
// The next matching request is read and never answered (until storesim's
// request deadline).
void Hang(const std::string& path, const std::string& action);
// Requests received since the last reset, oldest first; only path's when
// given, and only those on listener ("https", "http", ...) when given.
std::vector<LoggedRequest> Log(const std::string& path = "", const std::string& listener = "");

// The log lines of the requests storesim refused since the last reset (sent
// over a transport or with a method the store does not take them by); empty
// when there were none.
std::string RefusedRequests();

// Sets the demo vendor's notice until the next reset; an empty number means
// no notice.
void SetNotice(const std::string& number, const std::string& text);

// Marks a store account verified, as following its mailed link would.
void Verify(const std::string& email);

// A trusting store takes the agent's prices and sells owned products again,
// so that a test sees what the agent itself sends; a reset makes it strict.
void TrustPrices(bool trust);

// The reply of a store catalog built from records of fields.
std::string CatalogReply(const std::vector<std::vector<std::string>>& products);

}  // namespace sim

// File server replies for download tests.
namespace sim {

// The next `times` requests to path on listener ("files1", "files2", ...)
// get this status, extra headers ("Name: value") and body.
void ScriptReply(const std::string& listener, const std::string& path, int status,
                 const std::vector<std::string>& headers, const std::string& body, int times = 1);
// The next request to path on listener gets this status and headers with a
// Content-Length of `announced` bytes, then `body` alone, then the
// connection closes.
void DropAfter(const std::string& listener, const std::string& path, int status,
               const std::vector<std::string>& headers, const std::string& body,
               unsigned long long announced);
// Sets every fault of file server listener at once ("rate=20000&drop-after=1000");
// empty faults make it healthy again.
void FileServerFaults(const std::string& listener, const std::string& faults);

}  // namespace sim
