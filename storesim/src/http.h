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

    // First header with this name (case-insensitive); empty when absent.
    std::string header(const std::string& name) const;
};

enum class Disposition {
    Reply,        // send a complete response
    DropClose,    // close the connection without sending anything
    DropPartial,  // send headers announcing declaredLength bytes, then `body`, then close
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain";
    std::vector<Header> headers;  // extra headers
    std::string body;
    Disposition disposition = Disposition::Reply;
    size_t declaredLength = 0;    // DropPartial only
    std::function<void()> after;  // run once the response has been written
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

    std::string name_;
    Handler handler_;
    SSL_CTX* tls_;
    ListenerLimits limits_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mu_;
    std::list<Worker> workers_;
    std::set<int> liveFds_;
};

const char* reasonPhrase(int status);

}  // namespace storesim
