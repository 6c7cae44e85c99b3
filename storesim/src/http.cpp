#include "http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace storesim {

namespace {

constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kIoTimeoutSeconds = 30;

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// One accepted connection, plain or TLS.
class Connection {
public:
    Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

    // >0 bytes read, 0 end of stream or error.
    size_t readSome(char* buf, size_t n) {
        if (ssl_) {
            int r = SSL_read(ssl_, buf, static_cast<int>(std::min<size_t>(n, INT_MAX)));
            return r > 0 ? static_cast<size_t>(r) : 0;
        }
        for (;;) {
            ssize_t r = ::recv(fd_, buf, n, 0);
            if (r < 0 && errno == EINTR) continue;
            return r > 0 ? static_cast<size_t>(r) : 0;
        }
    }

    bool writeAll(const char* p, size_t n) {
        while (n > 0) {
            size_t chunk = std::min<size_t>(n, 1u << 20);
            if (ssl_) {
                int w = SSL_write(ssl_, p, static_cast<int>(chunk));
                if (w <= 0) return false;
                p += w;
                n -= static_cast<size_t>(w);
            } else {
                ssize_t w = ::send(fd_, p, chunk, MSG_NOSIGNAL);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return false;
                p += w;
                n -= static_cast<size_t>(w);
            }
        }
        return true;
    }
    bool writeAll(const std::string& s) { return writeAll(s.data(), s.size()); }

private:
    int fd_;
    SSL* ssl_;
};

// Buffered reading of request heads, exact byte counts and lines.
class Reader {
public:
    explicit Reader(Connection& c) : conn_(c) {}

    // 0 ok, -1 end of stream before a complete head, 431 head too large.
    int readHead(std::string* head) {
        for (;;) {
            size_t end = buf_.find("\r\n\r\n", pos_);
            if (end != std::string::npos) {
                *head = buf_.substr(pos_, end - pos_);
                pos_ = end + 4;
                return 0;
            }
            if (buf_.size() - pos_ > kMaxHeadBytes) return 431;
            if (!fill()) return -1;
        }
    }

    bool readExact(size_t n, std::string* out) {
        while (buf_.size() - pos_ < n)
            if (!fill()) return false;
        out->append(buf_, pos_, n);
        pos_ += n;
        compact();
        return true;
    }

    bool readLine(std::string* line) {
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

private:
    bool fill() {
        compact();
        char tmp[16384];
        size_t r = conn_.readSome(tmp, sizeof tmp);
        if (r == 0) return false;
        buf_.append(tmp, r);
        return true;
    }
    void compact() {
        if (pos_ > 0 && pos_ == buf_.size()) {
            buf_.clear();
            pos_ = 0;
        } else if (pos_ > (1u << 20)) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
    }

    Connection& conn_;
    std::string buf_;
    size_t pos_ = 0;
};

bool parseHead(const std::string& head, Request* req) {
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
        if (colon == std::string::npos || colon == 0) return false;
        req->headers.push_back({line.substr(0, colon), trim(line.substr(colon + 1))});
    }
    return true;
}

bool parseSize(const std::string& text, int base, size_t* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || text[0] == '-' || text[0] == '+') return false;
    *out = static_cast<size_t>(v);
    return true;
}

// 0 ok, -1 connection gone, otherwise an HTTP status to answer with before closing.
int readBody(Reader& rd, Connection& conn, Request* req) {
    if (equalsNoCase(req->header("Expect"), "100-continue") &&
        !conn.writeAll(std::string("HTTP/1.1 100 Continue\r\n\r\n")))
        return -1;
    std::string te = req->header("Transfer-Encoding");
    if (!te.empty()) {
        if (!equalsNoCase(te, "chunked")) return 501;
        for (;;) {
            std::string line;
            if (!rd.readLine(&line)) return -1;
            size_t size = 0;
            if (!parseSize(trim(line.substr(0, line.find(';'))), 16, &size)) return 400;
            if (size == 0) break;
            if (size > kMaxBodyBytes || req->body.size() + size > kMaxBodyBytes) return 413;
            std::string crlf;
            if (!rd.readExact(size, &req->body) || !rd.readExact(2, &crlf)) return -1;
            if (crlf != "\r\n") return 400;
        }
        for (std::string trailer;;) {
            if (!rd.readLine(&trailer)) return -1;
            if (trailer.empty()) break;
        }
        return 0;
    }
    std::string cl = req->header("Content-Length");
    if (cl.empty()) return 0;
    size_t length = 0;
    if (!parseSize(cl, 10, &length)) return 400;
    if (length > kMaxBodyBytes) return 413;
    return rd.readExact(length, &req->body) ? 0 : -1;
}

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

// A hung reply: nothing is sent until the peer gives up or the listener stops.
void waitForPeerClose(int fd, const std::atomic<bool>& stopping) {
    char discard[4096];
    while (!stopping) {
        ssize_t r = ::recv(fd, discard, sizeof discard, 0);
        if (r == 0) return;
        if (r < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return;
    }
}

bool wantsKeepAlive(const Request& req) {
    std::string c = req.header("Connection");
    if (req.version == "HTTP/1.0") return equalsNoCase(c, "keep-alive");
    return !equalsNoCase(c, "close");
}

}  // namespace

std::string Request::header(const std::string& name) const {
    for (const Header& h : headers)
        if (equalsNoCase(h.name, name)) return h.value;
    return "";
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        case 416: return "Range Not Satisfiable";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

Listener::Listener(std::string name, Handler handler, SSL_CTX* tls)
    : name_(std::move(name)), handler_(std::move(handler)), tls_(tls) {}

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
        *error = name_ + ": cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                 std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return true;
}

void Listener::start() { acceptThread_ = std::thread([this] { acceptLoop(); }); }

void Listener::closeListeningSocket() {
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);  // wakes accept()
    if (acceptThread_.joinable()) acceptThread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void Listener::suspend() {
    std::lock_guard<std::mutex> lock(socketMu_);
    closeListeningSocket();
}

bool Listener::resume(std::string* error) {
    std::lock_guard<std::mutex> lock(socketMu_);
    if (listenFd_ >= 0 || stopping_) return true;
    if (!open(port_, error)) return false;
    start();
    return true;
}

void Listener::stop() {
    stopping_ = true;
    {
        std::lock_guard<std::mutex> lock(socketMu_);
        closeListeningSocket();
    }
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (int fd : liveFds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (Worker& w : workers) w.thread.join();
}

void Listener::reapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (*it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void Listener::acceptLoop() {
    while (!stopping_) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            break;  // listening socket shut down
        }
        std::lock_guard<std::mutex> lock(mu_);
        if (stopping_) {
            ::close(fd);
            break;
        }
        reapFinished();
        liveFds_.insert(fd);
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, fd, done] {
                                serve(fd);
                                *done = true;
                            }),
                            done});
    }
}

void Listener::serve(int fd) {
    timeval tv{kIoTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    SSL* ssl = nullptr;
    bool handshaken = true;
    if (tls_) {
        ssl = SSL_new(tls_);
        handshaken = ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
    }
    bool orderlyClose = handshaken;
    if (handshaken) {
        Connection conn(fd, ssl);
        Reader rd(conn);
        while (!stopping_) {
            std::string head;
            int rc = rd.readHead(&head);
            if (rc < 0) break;
            Request req;
            req.listener = name_;
            if (rc == 0 && !parseHead(head, &req)) rc = 400;
            if (rc == 0) rc = readBody(rd, conn, &req);
            if (rc < 0) {
                orderlyClose = false;
                break;
            }
            if (rc > 0) {
                std::string msg = std::string(reasonPhrase(rc)) + "\n";
                conn.writeAll(responseHead(rc, "text/plain", msg.size(), {}, true) + msg);
                break;
            }

            bool keepAlive = wantsKeepAlive(req);
            Response res = handler_(req);
            if (res.disposition == Disposition::DropClose) {
                orderlyClose = false;
                break;
            }
            if (res.stream) {
                if (res.streamLength == Response::kUnannouncedLength) keepAlive = false;
                bool whole = conn.writeAll(responseHead(res.status, res.contentType,
                                                        res.streamLength, res.headers, !keepAlive));
                if (whole && req.method != "HEAD")
                    whole = res.stream([&conn](const char* p, size_t n) { return conn.writeAll(p, n); });
                if (res.after) res.after();
                if (!whole) {
                    // A body that stops short: cut, or stalled when the reply hangs.
                    if (res.disposition == Disposition::Hang) waitForPeerClose(fd, stopping_);
                    orderlyClose = false;
                    break;
                }
                if (!keepAlive) break;
                continue;
            }
            if (res.disposition == Disposition::Hang) {
                waitForPeerClose(fd, stopping_);
                orderlyClose = false;
                break;
            }
            if (res.disposition == Disposition::DropPartial) {
                conn.writeAll(responseHead(res.status, res.contentType, res.declaredLength,
                                           res.headers, false) +
                              res.body.substr(0, res.declaredLength));
                orderlyClose = false;
                break;
            }
            std::string out = responseHead(res.status, res.contentType, res.body.size(),
                                           res.headers, !keepAlive);
            bool ok = conn.writeAll(out) &&
                      (req.method == "HEAD" || conn.writeAll(res.body));
            if (res.after) res.after();
            if (!ok) {
                orderlyClose = false;
                break;
            }
            if (!keepAlive) break;
        }
    }
    if (ssl) {
        if (orderlyClose) SSL_shutdown(ssl);  // no close_notify on an aborted reply
        SSL_free(ssl);
    }
    std::lock_guard<std::mutex> lock(mu_);
    liveFds_.erase(fd);
    ::close(fd);
}

}  // namespace storesim
