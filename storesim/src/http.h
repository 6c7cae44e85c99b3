// Minimal HTTP/1.1 server core used by every storesim listener.
//
// Written directly on sockets (plus OpenSSL for the HTTPS listener) so that
// the simulator sees requests exactly as sent: the headers in their original
// order and spelling, request bodies for every method (the agent sends a form
// body with GET), no automatic Range or compression handling, and full control
// over aborting a connection mid-reply.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace storesim {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;
  std::string target;   // as sent: path plus optional "?query"
  std::string path;     // target up to "?"
  std::string query;    // after "?", empty when none
  std::string version;  // e.g. "HTTP/1.1"
  std::vector<Header> headers;
  std::string body;
  std::string listener;  // name of the listener that received it

  // First header with this name (case-insensitive); empty when absent.
  std::string header(const std::string& name) const;
};

enum class Disposition {
  Reply,        // send a complete response
  DropClose,    // close the connection without sending anything
  DropPartial,  // send headers announcing declaredLength bytes, then `body`, then close
  Hang,         // send nothing and keep the connection open until the peer closes it;
                // with a stream: nothing more once the stream stops short
};

// Writes the next piece of a streamed reply body; false once the peer is gone.
using BodyWriter = std::function<bool(const char* data, size_t size)>;
// Produces a streamed body through the writer; false cuts the connection after it
// (a reply that ends short of its announced length).
using BodyStream = std::function<bool(const BodyWriter& write)>;

struct Response {
  int status = 200;
  std::string contentType = "text/plain";
  std::vector<Header> headers;  // extra headers
  std::string body;
  Disposition disposition = Disposition::Reply;
  size_t declaredLength = 0;    // DropPartial only
  std::function<void()> after;  // run once the response has been written
  // Large replies (file servers): when set, the head announces `streamLength` bytes
  // and `stream` writes them instead of `body`. kUnannouncedLength sends no
  // Content-Length: the body ends when the connection closes.
  BodyStream stream;
  uint64_t streamLength = 0;
  static constexpr uint64_t kUnannouncedLength = UINT64_MAX;
};

using Handler = std::function<Response(const Request&)>;

// What one listener allows a client, so that no client can take the process down.
struct ListenerLimits {
  // Largest request body; a form needs far less. The control listener takes
  // scripted replies of tens of megabytes.
  size_t maxBodyBytes = 1u << 20;
  // Connections served at once; those beyond get 503 (over HTTPS: closed at once).
  size_t maxConnections = 64;
  // Time for one whole exchange, from waiting for the request (or the TLS
  // handshake) to the last byte of the reply, however slowly the client sends.
  std::chrono::milliseconds requestDeadline{30000};
};

class Listener {
 public:
  // `tls` may be null for plain HTTP; the listener does not own it.
  Listener(std::string name, Handler handler, SSL_CTX* tls, ListenerLimits limits = {});
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds 127.0.0.1:port (0 = ephemeral) and listens. False with a message on failure.
  bool open(int port, std::string* error);
  int port() const { return port_; }
  const std::string& name() const { return name_; }
  void start();
  // Closes the listening socket, so that connections are refused, and opens it again
  // on the same port. For the file servers' "down" fault: a reply under way carries
  // on, but a connection kept open from before is closed at its next request, as a
  // server that went away would leave it.
  void suspend();
  bool resume(std::string* error);
  // Stops accepting, cuts open connections and joins all threads. Idempotent.
  void stop();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void acceptLoop();
  void serve(int fd);
  void serveRequests(int fd, SSL* ssl, bool* orderlyClose);
  void reapFinished();
  void closeListeningSocket();  // with socketMu_ held

  std::string name_;
  Handler handler_;
  SSL_CTX* tls_;
  ListenerLimits limits_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> suspended_{false};
  std::thread acceptThread_;
  std::mutex socketMu_;  // guards listenFd_ and acceptThread_ across suspend/resume/stop
  std::mutex mu_;
  std::list<Worker> workers_;
  std::set<int> liveFds_;
};

const char* reasonPhrase(int status);

}  // namespace storesim
