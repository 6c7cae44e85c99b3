// Fuzzes storesim's request readers one at a time: the first byte of an input
// picks the reader, the rest is what it reads. The readers: a stream of
// requests as a connection delivers it, one request head, a chunked body, and
// a form text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "form.h"
#include "request_reader.h"

using namespace storesim;

namespace {

// Small enough for inputs to pass it, so that the refusal is reached too.
constexpr size_t kMaxBody = 4096;

// A byte source that hands out `bytes` in pieces of `piece` bytes, as a
// connection may deliver them.
ByteSource piecesOf(const std::string& bytes, size_t piece) {
  return [&bytes, piece, at = size_t{0}](char* buf, size_t n) mutable {
    size_t count = std::min({n, piece, bytes.size() - at});
    bytes.copy(buf, count, at);
    at += count;
    return count;
  };
}

void checkRequest(const Request& req) {
  if (req.body.size() > kMaxBody) __builtin_trap();
  std::string target = req.path + (req.target.find('?') != std::string::npos ? "?" + req.query : "");
  if (target != req.target) __builtin_trap();
}

// Requests one after another on one connection, until one cannot be read.
void fuzzRequestStream(const std::string& input) {
  if (input.empty()) return;
  const std::string stream = input.substr(1);
  RequestReader rd(piecesOf(stream, 1 + static_cast<unsigned char>(input[0])));
  for (int count = 0; count < 64; ++count) {
    std::string head;
    if (rd.readHead(&head) != 0) return;
    if (head.size() > stream.size()) __builtin_trap();
    Request req;
    if (!parseRequestHead(head, &req)) return;
    if (readRequestBody(rd, kMaxBody, &req) != 0) return;
    checkRequest(req);
  }
}

void fuzzRequestHead(const std::string& head) {
  Request req;
  if (parseRequestHead(head, &req)) checkRequest(req);
}

void fuzzChunkedBody(const std::string& body) {
  Request req;
  req.headers.push_back({"Transfer-Encoding", "chunked"});
  RequestReader rd(piecesOf(body, body.size() % 7 + 1));
  if (readRequestBody(rd, kMaxBody, &req) == 0 && req.body.size() > body.size()) __builtin_trap();
  if (req.body.size() > kMaxBody) __builtin_trap();
}

void fuzzForm(const std::string& text) {
  if (formDecode(text).size() > text.size()) __builtin_trap();
  Form form = Form::parse(text);
  for (const auto& pair : form.pairs())
    if (!form.has(pair.first) || form.getAll(pair.first).empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using Reader = void (*)(const std::string&);
  static const Reader kReaders[] = {fuzzRequestStream, fuzzRequestHead, fuzzChunkedBody, fuzzForm};
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])](input);
  return 0;
}
