/*
 * Buffers bytes from a ByteSource and cuts them into a request head, CR LF lines and exact byte
 * counts; parseRequestHead splits the head, and readRequestBody pulls the body through the same
 * reader. Bytes before pos_ in buf_ are consumed. fill appends at most 16384 bytes per call and
 * compact drops consumed bytes. A caller reads the head, parses it, then reads the body, so bytes
 * of a following request stay buffered for the next readHead.
 */
#include "request_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace storesim {

namespace {

// Strips spaces and tabs only, the whitespace allowed around header values and chunk sizes.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// strtoull takes a sign and wraps "-1" to its largest value, so signs are refused here; overflow
// sets ERANGE and fails too.
bool parseSize(const std::string& text, int base, size_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || text[0] == '-' || text[0] == '+') return false;
  *out = static_cast<size_t>(v);
  return true;
}

}  // namespace

bool equalsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Request::header(const std::string& name) const {
  for (const Header& h : headers)
    if (equalsNoCase(h.name, name)) return h.value;
  return "";
}

int RequestReader::readHead(std::string* head) {
  for (;;) {
    size_t end = buf_.find("\r\n\r\n", pos_);
    if (end != std::string::npos) {
      *head = buf_.substr(pos_, end - pos_);
      pos_ = end + 4;
      return 0;
    }
    // Checked only while no end has been found, before reading more, so the buffer grows at most
    // one read past the limit.
    if (buf_.size() - pos_ > kMaxHeadBytes) return 431;
    if (!fill()) return -1;
  }
}

bool RequestReader::readExact(size_t n, std::string* out) {
  while (buf_.size() - pos_ < n)
    if (!fill()) return false;
  out->append(buf_, pos_, n);
  pos_ += n;
  // readHead and readLine leave compacting to the next fill.
  compact();
  return true;
}

bool RequestReader::readLine(std::string* line) {
  for (;;) {
    size_t end = buf_.find("\r\n", pos_);
    if (end != std::string::npos) {
      *line = buf_.substr(pos_, end - pos_);
      pos_ = end + 2;
      return true;
    }
    if (buf_.size() - pos_ > kMaxHeadBytes || !fill()) return false;
  }
}

bool RequestReader::fill() {
  compact();
  char tmp[16384];
  size_t r = source_(tmp, sizeof tmp);
  if (r == 0) return false;
  buf_.append(tmp, r);
  return true;
}

void RequestReader::compact() {
  // When everything is consumed the buffer is emptied at no cost; otherwise consumed bytes are
  // erased only past 1 MiB, so a long body is not shifted on every read.
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > (1u << 20)) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
}

// For "GET /a?b=1 HTTP/1.1" this gives method GET, path /a and query b=1; a leading space or an
// empty target fails.
bool parseRequestHead(const std::string& head, Request* req) {
  size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  size_t sp1 = first.find(' ');
  size_t sp2 = sp1 == std::string::npos ? sp1 : first.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos || sp1 == 0) return false;
  req->method = first.substr(0, sp1);
  req->target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  req->version = first.substr(sp2 + 1);
  if (req->target.empty() || req->version.compare(0, 5, "HTTP/") != 0) return false;
  size_t q = req->target.find('?');
  req->path = req->target.substr(0, q);
  req->query = q == std::string::npos ? "" : req->target.substr(q + 1);

  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string line = head.substr(pos, e - pos);
    pos = e + 2;
    size_t colon = line.find(':');
    // Header names are kept as sent; values are trimmed.
    if (colon == std::string::npos || colon == 0) return false;
    req->headers.push_back({line.substr(0, colon), trim(line.substr(colon + 1))});
  }
  return true;
}

int readRequestBody(RequestReader& rd, size_t maxBody, Request* req) {
  std::string te = req->header("Transfer-Encoding");
  if (!te.empty()) {
    // Transfer-Encoding takes precedence over Content-Length, and only exactly "chunked" is
    // accepted, so "gzip, chunked" gets 501.
    if (!equalsNoCase(te, "chunked")) return 501;
    for (;;) {
      std::string line;
      if (!rd.readLine(&line)) return -1;
      size_t size = 0;
      if (!parseSize(trim(line.substr(0, line.find(';'))), 16, &size)) return 400;
      if (size == 0) break;
      // Testing size alone first keeps the sum from overflowing.
      if (size > maxBody || req->body.size() + size > maxBody) return 413;
      std::string crlf;
      if (!rd.readExact(size, &req->body) || !rd.readExact(2, &crlf)) return -1;
      if (crlf != "\r\n") return 400;
    }
    // Trailer lines are read and discarded up to the blank line.
    for (std::string trailer;;) {
      if (!rd.readLine(&trailer)) return -1;
      if (trailer.empty()) break;
    }
    return 0;
  }
  std::string cl = req->header("Content-Length");
  // No length means an empty body, as for a GET without one.
  if (cl.empty()) return 0;
  size_t length = 0;
  if (!parseSize(cl, 10, &length)) return 400;
  if (length > maxBody) return 413;
  return rd.readExact(length, &req->body) ? 0 : -1;
}

}  // namespace storesim
