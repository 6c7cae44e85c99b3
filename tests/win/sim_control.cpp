/*
 * Drives the storesim test server through HTTP requests to its /control/ paths and reads back its
 * request log. Each sim function builds a control path and query, percent-escaping values with
 * QueryEscape, and sends it through Exchange. Exchange reads the server's host:port from
 * KESTRUM_SIM_CONTROL and throws when it is unset or the request cannot be sent. Log and
 * RefusedRequests turn the log text into LoggedRequest records through ParseLog, which throws on
 * text it cannot read.
 */
#include "sim_control.h"

#include <windows.h>
#include <wininet.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Owns one WinINet handle and closes it on scope exit; a null handle is left alone.
struct Handle {
  HINTERNET value;
  explicit Handle(HINTERNET h) : value(h) {}
  ~Handle() {
    if (value) InternetCloseHandle(value);
  }
};

// Throws when the variable is unset or empty, so no request is attempted without an address.
std::string ControlAddress() {
  const char* address = std::getenv("KESTRUM_SIM_CONTROL");
  if (!address || !*address) throw std::runtime_error("KESTRUM_SIM_CONTROL is not set; run ./run test");
  return address;
}

std::string Exchange(const char* verb, const std::string& pathAndQuery, const std::string& body) {
  const std::string address = ControlAddress();
  const std::size_t colon = address.rfind(':');
  const std::string host = address.substr(0, colon);
  const INTERNET_PORT port = static_cast<INTERNET_PORT>(std::atoi(address.c_str() + colon + 1));
  // The session, connection and request handles are destroyed in reverse order, request first and
  // session last.
  Handle session(InternetOpenA("storesim-control", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  Handle connection(
      InternetConnectA(session.value, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  // RELOAD and NO_CACHE_WRITE send every request to the server and keep replies out of the cache,
  // so two reads of the log both reflect the server's current state.
  Handle request(HttpOpenRequestA(connection.value, verb, pathAndQuery.c_str(), nullptr, nullptr, nullptr,
                                  INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  if (!request.value || !HttpSendRequestA(request.value, nullptr, 0, const_cast<char*>(body.data()),
                                          static_cast<DWORD>(body.size())))
    throw std::runtime_error("storesim control request failed: " + pathAndQuery);
  // The HTTP status is not examined; the caller receives only the body, read in 64 KiB chunks
  // until a read yields nothing.
  std::string reply;
  char chunk[65536];
  DWORD read = 0;
  while (InternetReadFile(request.value, chunk, sizeof chunk, &read) && read > 0) reply.append(chunk, read);
  return reply;
}

// Letters, digits and / . - _ pass through and every other byte becomes %XX in upper-case hex: "a
// b&c" becomes "a%20b%26c".
std::string QueryEscape(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const unsigned char c : value) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return escaped;
}

// Target("drop", "/buy", "pay", 2) gives "/control/drop?path=/buy&action=pay&times=2"; an empty
// action leaves out the action parameter.
std::string Target(const std::string& verb, const std::string& path, const std::string& action, int times) {
  std::string target = "/control/" + verb + "?path=" + QueryEscape(path);
  if (!action.empty()) target += "&action=" + QueryEscape(action);
  return target + "&times=" + std::to_string(times);
}

}  // namespace

// Returns the first matching header when a name occurs more than once.
std::string LoggedRequest::Header(const std::string& name) const {
  for (const auto& header : headers)
    if (_stricmp(header.first.c_str(), name.c_str()) == 0) return header.second;
  return std::string();
}

namespace sim {

void Reset() { Exchange("POST", "/control/reset", ""); }

void Script(const std::string& path, const std::string& action, const std::string& reply, int times) {
  Exchange("POST", Target("script", path, action, times), reply);
}

void Drop(const std::string& path, const std::string& action, int times) {
  Exchange("POST", Target("drop", path, action, times), "");
}

void DropAfterApplying(const std::string& path, const std::string& action) {
  // Both this and Hang are drop scripts for one request and differ only in their mode parameter.
  Exchange("POST", Target("drop", path, action, 1) + "&mode=applied", "");
}

void Hang(const std::string& path, const std::string& action) {
  Exchange("POST", Target("drop", path, action, 1) + "&mode=hang", "");
}

void SetNotice(const std::string& number, const std::string& text) {
  std::string target = "/control/notice?vendorid=calder";
  // With an empty number no number parameter is sent.
  if (!number.empty()) target += "&number=" + QueryEscape(number);
  Exchange("POST", target, text);
}

namespace {

// Each record is a line "REQ method path query bodyLength", possibly followed by " refused ..."
// text, then header lines up to an empty line, then bodyLength body bytes and one separating byte.
// Empty text gives an empty vector.
std::vector<LoggedRequest> ParseLog(const std::string& text) {
  std::vector<LoggedRequest> requests;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos || text.compare(at, 4, "REQ ") != 0)
      throw std::runtime_error("unreadable storesim log");
    LoggedRequest request;
    // The sscanf widths 15, 1023 and 4095 leave room for each buffer's terminator; %s stops at
    // whitespace, so each field is one word.
    char method[16] = {}, pathText[1024] = {}, query[4096] = {};
    unsigned long bodyLength = 0;
    const std::string line = text.substr(at, lineEnd - at);
    if (std::sscanf(line.c_str(), "REQ %15s %1023s %4095s %lu", method, pathText, query, &bodyLength) != 4)
      throw std::runtime_error("unreadable storesim log line: " + line);
    request.method = method;
    request.path = pathText;
    // The log writes "-" for an empty query.
    request.query = std::string(query) == "-" ? "" : query;
    const std::size_t refused = line.find(" refused ");
    // The refusal starts after the space: for "REQ GET /x - 0 refused 403 on http" it is "refused
    // 403 on http".
    if (refused != std::string::npos) request.refusal = line.substr(refused + 1);
    at = lineEnd + 1;
    for (;;) {
      const std::size_t end = text.find('\n', at);
      if (end == std::string::npos) throw std::runtime_error("truncated storesim log");
      const std::string header = text.substr(at, end - at);
      at = end + 1;
      if (header.empty()) break;
      const std::size_t colon = header.find(':');
      // A line without a colon becomes a header whose name is the whole line and whose value is
      // empty; one space after the colon is dropped.
      std::string value = colon == std::string::npos ? "" : header.substr(colon + 1);
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      request.headers.emplace_back(header.substr(0, colon), value);
    }
    request.body = text.substr(at, bodyLength);
    // The extra 1 skips the byte that follows the body.
    at += bodyLength + 1;
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace

std::vector<LoggedRequest> Log(const std::string& path, const std::string& listener) {
  std::string target = "/control/log?path=" + QueryEscape(path);
  if (!listener.empty()) target += "&listener=" + QueryEscape(listener);
  return ParseLog(Exchange("GET", target, ""));
}

std::string RefusedRequests() {
  std::string lines;
  for (const LoggedRequest& request : ParseLog(Exchange("GET", "/control/log?refused=1", "")))
    lines += request.method + " " + request.path + " " + request.refusal + "\n";
  return lines;
}

std::string CatalogReply(const std::vector<std::vector<std::string>>& products) {
  // The vendor record comes first; each product is preceded by \x02 and its fields are joined by
  // \x01, so {{"a","b"}} appends "\x02a\x01b". With no products the reply is the vendor record
  // alone.
  std::string reply =
      "calder\x01"
      "Calder Simulation Studios";
  for (const auto& fields : products) {
    reply += '\x02';
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) reply += '\x01';
      reply += fields[i];
    }
  }
  return reply;
}

}  // namespace sim

namespace sim {

void Verify(const std::string& email) { Exchange("POST", "/control/verify?email=" + QueryEscape(email), ""); }

void TrustPrices(bool trust) {
  // Only the exact reply "ok\n" counts as success; anything else throws.
  if (Exchange("POST", std::string("/control/pricing?trust=") + (trust ? "1" : "0"), "") != "ok\n")
    throw std::runtime_error("storesim did not switch its pricing");
}

void ScriptReply(const std::string& listener, const std::string& path, int status,
                 const std::vector<std::string>& headers, const std::string& body, int times) {
  // The content type is always application/octet-stream; each extra header goes in its own escaped
  // header parameter.
  std::string target = "/control/script?path=" + QueryEscape(path) + "&listener=" + QueryEscape(listener) +
                       "&status=" + std::to_string(status) +
                       "&type=application/octet-stream&times=" + std::to_string(times);
  for (const std::string& header : headers) target += "&header=" + QueryEscape(header);
  Exchange("POST", target, body);
}

void DropAfter(const std::string& listener, const std::string& path, int status,
               const std::vector<std::string>& headers, const std::string& body,
               unsigned long long announced) {
  // mode=partial with length makes the server announce `announced` bytes while sending only body.
  std::string target = "/control/drop?path=" + QueryEscape(path) + "&listener=" + QueryEscape(listener) +
                       "&status=" + std::to_string(status) +
                       "&type=application/octet-stream&mode=partial&length=" + std::to_string(announced);
  for (const std::string& header : headers) target += "&header=" + QueryEscape(header);
  Exchange("POST", target, body);
}

void FileServerFaults(const std::string& listener, const std::string& faults) {
  Exchange("POST",
           "/control/fileserver?listener=" + QueryEscape(listener) + (faults.empty() ? "" : "&" + faults),
           "");
}

}  // namespace sim
