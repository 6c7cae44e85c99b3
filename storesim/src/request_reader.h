// Reading HTTP/1.1 requests from a stream of bytes: the head, and the body by
// Content-Length or chunked transfer coding. Nothing here touches a socket, so
// the readers can be fed from memory (tests, fuzzing).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "http.h"

namespace storesim {

// Largest request head, and largest line of a chunked body (size line, trailer).
constexpr size_t kMaxHeadBytes = 64 * 1024;

// Reads at most n bytes into buf: the count read, 0 at the end of the stream or on an error.
using ByteSource = std::function<size_t(char* buf, size_t n)>;

// Buffered reading of request heads, lines and exact byte counts.
class RequestReader {
 public:
  explicit RequestReader(ByteSource source) : source_(std::move(source)) {}

  // 0 ok (the head without its final blank line), -1 end of stream before a
  // complete head, 431 head too large.
  int readHead(std::string* head);
  // Appends exactly n bytes to out; false when the stream ends first.
  bool readExact(size_t n, std::string* out);
  // One line without its CR LF; false when the stream ends first or the line is too long.
  bool readLine(std::string* line);

 private:
  bool fill();
  void compact();

  ByteSource source_;
  std::string buf_;
  size_t pos_ = 0;
};

// Compares two texts without regard to ASCII letter case.
bool equalsNoCase(const std::string& a, const std::string& b);

// Splits a request head into method, target, path, query, version and headers.
// False when the head is malformed.
bool parseRequestHead(const std::string& head, Request* req);

// Reads the body that req's headers announce into req->body, never more than
// maxBody bytes. 0 ok, -1 the stream ended, otherwise the HTTP status to answer
// with before closing (400 malformed, 413 too large, 501 unknown transfer coding).
int readRequestBody(RequestReader& rd, size_t maxBody, Request* req);

}  // namespace storesim
