/*
 * Serves HTTP/1.1 on a loopback TCP port, plain or over OpenSSL TLS, with one thread per accepted
 * connection. open binds the port, start runs acceptLoop on its own thread, and acceptLoop passes
 * each connection within limits_.maxConnections to serve: a RequestReader fed by a Connection
 * reads each request, the handler makes a Response, and it goes out buffered or streamed according
 * to its Disposition. mu_ guards liveFds_ and workers_, and socketMu_ guards the listening socket.
 * suspend and resume reopen that socket on the same port; stop shuts every live connection and
 * joins every worker.
 */
#include "http.h"

#include <poll.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <system_error>

#include "request_reader.h"

namespace storesim {

namespace {

using Clock = std::chrono::steady_clock;

// One accepted connection, plain or TLS, on a non-blocking socket: every read
// and write waits at most until the deadline of the exchange under way.
class Connection {
 public:
  // A null ssl means a plain socket. Connection frees neither the descriptor nor the SSL; serve
  // does.
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

  void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }

  // Retries SSL_accept while it only needs the socket to become readable or writable; false on any
  // other error or when the deadline passes.
  bool handshake() {
    for (;;) {
      int r = SSL_accept(ssl_);
      if (r == 1) return true;
      if (!waitAfterTls(r)) return false;
    }
  }

  // >0 bytes read, 0 end of stream, error or deadline passed.
  size_t readSome(char* buf, size_t n) {
    for (;;) {
      if (ssl_) {
        // SSL_read takes an int length, so n is clamped to INT_MAX.
        int r = SSL_read(ssl_, buf, static_cast<int>(std::min<size_t>(n, INT_MAX)));
        if (r > 0) return static_cast<size_t>(r);
        if (!waitAfterTls(r)) return 0;
        continue;
      }
      ssize_t r = ::recv(fd_, buf, n, 0);
      if (r > 0) return static_cast<size_t>(r);
      if (r == 0 || !waitAfterSocket(POLLIN)) return 0;
    }
  }

  bool writeAll(const char* p, size_t n) {
    while (n > 0) {
      // At most 1 MiB (1048576 bytes) per call, which also keeps the int cast for SSL_write in
      // range.
      size_t chunk = std::min<size_t>(n, 1u << 20);
      if (ssl_) {
        int w = SSL_write(ssl_, p, static_cast<int>(chunk));
        if (w <= 0) {
          if (!waitAfterTls(w)) return false;
          continue;
        }
        p += w;
        n -= static_cast<size_t>(w);
      } else {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        ssize_t w = ::send(fd_, p, chunk, MSG_NOSIGNAL);
        if (w <= 0) {
          if (w == 0 || !waitAfterSocket(POLLOUT)) return false;
          continue;
        }
        p += w;
        n -= static_cast<size_t>(w);
      }
    }
    return true;
  }
  bool writeAll(const std::string& s) { return writeAll(s.data(), s.size()); }

  // A hung reply: nothing more is sent until the peer gives up, the
  // listener stops or the deadline passes.
  void waitForPeerClose(const std::atomic<bool>& stopping) {
    char discard[4096];
    // Each read waits only until the deadline set last, so this ends at the latest when that
    // deadline passes.
    while (!stopping && readSome(discard, sizeof discard) > 0) {
    }
  }

 private:
  // After a socket call that did nothing: true when it is worth trying again.
  bool waitAfterSocket(short events) {
    if (errno == EINTR) return true;
    // Only "would block" leads to a wait; any other errno is final.
    return (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(events);
  }
  bool waitAfterTls(int result) {
    // OpenSSL may need the opposite direction from the call made, so the direction it asks for is
    // the one polled.
    switch (SSL_get_error(ssl_, result)) {
      case SSL_ERROR_WANT_READ:
        return waitFor(POLLIN);
      case SSL_ERROR_WANT_WRITE:
        return waitFor(POLLOUT);
      default:
        return false;
    }
  }
  bool waitFor(short events) {
    for (;;) {
      // Truncated to whole milliseconds: with under 1 ms left it counts as expired.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, events, 0};
      // poll takes an int timeout, hence the clamp; an error or hang-up also counts as ready, and
      // the retried call then reports it.
      int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
  }

  int fd_;
  SSL* ssl_;
  // Until setDeadline is called, every wait fails at once.
  Clock::time_point deadline_ = Clock::now();
};

// responseHead(404, "text/plain", 10, {}, true) gives "HTTP/1.1 404 Not Found", Content-Type,
// "Content-Length: 10", "Connection: close", then a blank line. The unannounced length omits
// Content-Length, so the body ends when the connection closes.
std::string responseHead(int status, const std::string& contentType, size_t length,
                         const std::vector<Header>& extra, bool close) {
  std::string h = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  if (!contentType.empty()) h += "Content-Type: " + contentType + "\r\n";
  if (length != Response::kUnannouncedLength) h += "Content-Length: " + std::to_string(length) + "\r\n";
  for (const Header& x : extra) h += x.name + ": " + x.value + "\r\n";
  if (close) h += "Connection: close\r\n";
  h += "\r\n";
  return h;
}

bool wantsKeepAlive(const Request& req) {
  std::string c = req.header("Connection");
  // HTTP/1.0 stays open only on an explicit keep-alive; any other version stays open unless the
  // client sends close.
  if (req.version == "HTTP/1.0") return equalsNoCase(c, "keep-alive");
  return !equalsNoCase(c, "close");
}

}  // namespace

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

Listener::Listener(std::string name, Handler handler, SSL_CTX* tls, ListenerLimits limits)
    : name_(std::move(name)), handler_(std::move(handler)), tls_(tls), limits_(limits) {}

Listener::~Listener() { stop(); }

bool Listener::open(int port, std::string* error) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    *error = name_ + ": socket: " + std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 128) != 0) {
    *error = name_ + ": cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  return true;
}

void Listener::start() {
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

void Listener::closeListeningSocket() {
  // The join comes before close, so the accept thread never uses a descriptor number that another
  // socket has taken over.
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);  // wakes accept()
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
  }
}

void Listener::suspend() {
  std::lock_guard<std::mutex> lock(socketMu_);
  // Set before closing, so each kept-alive connection is dropped after its next request head.
  suspended_ = true;
  closeListeningSocket();
}

bool Listener::resume(std::string* error) {
  std::lock_guard<std::mutex> lock(socketMu_);
  // Already listening, or shutting down: nothing to do, and this counts as success.
  if (listenFd_ >= 0 || stopping_) return true;
  if (!open(port_, error)) return false;
  suspended_ = false;
  start();
  return true;
}

void Listener::stop() {
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(socketMu_);
    closeListeningSocket();
  }
  // The workers are joined outside mu_ because each serve takes mu_ at its end; joining under the
  // lock would deadlock.
  std::list<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int fd : liveFds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (Worker& w : workers) w.thread.join();
}

void Listener::reapFinished() {
  // Runs under mu_ from acceptLoop and joins only threads whose done flag is set, so each join
  // returns at once.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (*it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

// A connection beyond the limit: a plain one hears 503 without waiting for the
// client; a TLS one would need a handshake first, so it is closed at once.
void turnAway(int fd, bool tls) {
  if (!tls) {
    // The body is "Service Unavailable\n", 20 bytes, matching Content-Length. It is sent without
    // waiting, as far as the socket buffer takes it, and SHUT_WR sends the end of stream after it.
    static const char k503[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
        "Content-Length: 20\r\nConnection: close\r\n\r\nService Unavailable\n";
    ::send(fd, k503, sizeof k503 - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
  }
  ::close(fd);
}

}  // namespace

void Listener::acceptLoop() {
  while (!stopping_) {
    // Non-blocking, because Connection waits through poll against its deadline.
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // When descriptors or memory run short it backs off 50 ms and retries, so the loop does not
      // end.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      break;  // listening socket shut down
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Checked again under mu_: once stop has taken the worker list, a thread started now would
    // never be joined.
    if (stopping_) {
      ::close(fd);
      break;
    }
    reapFinished();
    // Only live descriptors count toward the limit; reapFinished just joins threads that have
    // finished.
    if (liveFds_.size() >= limits_.maxConnections) {
      turnAway(fd, tls_ != nullptr);
      continue;
    }
    // Inserted before the thread starts, so stop can shut this socket down at any moment.
    liveFds_.insert(fd);
    try {
      auto done = std::make_shared<std::atomic<bool>>(false);
      workers_.push_back({std::thread([this, fd, done] {
                            serve(fd);
                            *done = true;
                          }),
                          done});
    } catch (const std::exception&) {  // no thread to be had, or no memory for it
      liveFds_.erase(fd);
      turnAway(fd, tls_ != nullptr);
    }
  }
}

void Listener::serve(int fd) {
  // TCP_NODELAY sends small heads and pieces at once instead of holding them back to merge.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SSL* ssl = tls_ ? SSL_new(tls_) : nullptr;
  bool orderlyClose = false;
  try {
    // For TLS, a failure of SSL_new or SSL_set_fd closes the connection without serving it.
    if (!tls_ || (ssl && SSL_set_fd(ssl, fd) == 1)) serveRequests(fd, ssl, &orderlyClose);
  } catch (...) {
    // One client's failure (memory, a handler fault) ends its connection only.
    orderlyClose = false;
  }
  if (ssl) {
    if (orderlyClose) SSL_shutdown(ssl);  // no close_notify on an aborted reply
    SSL_free(ssl);
  }
  // Erasing and closing under one lock keeps stop from shutting down a descriptor number that has
  // already been reused.
  std::lock_guard<std::mutex> lock(mu_);
  liveFds_.erase(fd);
  ::close(fd);
}

void Listener::serveRequests(int fd, SSL* ssl, bool* orderlyClose) {
  Connection conn(fd, ssl);
  // The first deadline covers the TLS handshake as well as the first request.
  conn.setDeadline(Clock::now() + limits_.requestDeadline);
  if (ssl && !conn.handshake()) return;
  RequestReader rd([&conn](char* buf, size_t n) { return conn.readSome(buf, n); });
  while (!stopping_) {
    // Each request gets a fresh deadline, which also bounds idle time between kept-alive requests.
    conn.setDeadline(Clock::now() + limits_.requestDeadline);
    *orderlyClose = true;
    std::string head;
    // A negative result ends the connection silently, a positive one is an error status answered
    // with a closing plain-text reply, and 0 means a head was read.
    int rc = rd.readHead(&head);
    if (rc < 0 || suspended_) return;
    Request req;
    req.listener = name_;
    if (rc == 0 && !parseRequestHead(head, &req)) rc = 400;
    // The 100 Continue goes out before the body is read, so a client waiting for it then sends the
    // body.
    if (rc == 0 && equalsNoCase(req.header("Expect"), "100-continue") &&
        !conn.writeAll(std::string("HTTP/1.1 100 Continue\r\n\r\n")))
      rc = -1;
    if (rc == 0) rc = readRequestBody(rd, limits_.maxBodyBytes, &req);
    *orderlyClose = false;
    if (rc < 0) return;
    if (rc > 0) {
      std::string msg = std::string(reasonPhrase(rc)) + "\n";
      *orderlyClose = conn.writeAll(responseHead(rc, "text/plain", msg.size(), {}, true) + msg);
      return;
    }

    // Decided before the handler runs; a handler exception forces a close.
    bool keepAlive = wantsKeepAlive(req);
    Response res;
    try {
      res = handler_(req);
    } catch (const std::exception&) {
      res = Response();
      res.status = 500;
      res.body = "Internal Server Error\n";
      keepAlive = false;
    }
    // The connection closes with no reply at all.
    if (res.disposition == Disposition::DropClose) return;
    if (res.stream) {
      // A stream with no Content-Length can end its body only by closing.
      if (res.streamLength == Response::kUnannouncedLength) keepAlive = false;
      bool whole =
          conn.writeAll(responseHead(res.status, res.contentType, res.streamLength, res.headers, !keepAlive));
      // A large file may take longer than one deadline: each piece gets its own.
      if (whole && req.method != "HEAD")
        whole = res.stream([this, &conn](const char* p, size_t n) {
          conn.setDeadline(Clock::now() + limits_.requestDeadline);
          return conn.writeAll(p, n);
        });
      // after runs whether or not the body went out whole.
      if (res.after) res.after();
      if (!whole) {
        // A body that stops short: cut, or stalled when the reply hangs.
        if (res.disposition == Disposition::Hang) conn.waitForPeerClose(stopping_);
        return;
      }
      *orderlyClose = true;
      if (!keepAlive) return;
      continue;
    }
    // A buffered reply that hangs sends nothing, not even the head.
    if (res.disposition == Disposition::Hang) {
      conn.waitForPeerClose(stopping_);
      return;
    }
    if (res.disposition == Disposition::DropPartial) {
      // At most declaredLength body bytes follow a head that announces declaredLength: with a
      // 10-byte body and a declaredLength of 100, 10 bytes go out and the connection closes
      // without a TLS close_notify.
      conn.writeAll(responseHead(res.status, res.contentType, res.declaredLength, res.headers, false) +
                    res.body.substr(0, res.declaredLength));
      return;
    }
    // A HEAD reply carries the Content-Length of the body it does not send.
    std::string out = responseHead(res.status, res.contentType, res.body.size(), res.headers, !keepAlive);
    bool ok = conn.writeAll(out) && (req.method == "HEAD" || conn.writeAll(res.body));
    if (res.after) res.after();
    if (!ok) return;
    *orderlyClose = true;
    if (!keepAlive) return;
  }
}

}  // namespace storesim
