/*
 * A loopback TCP server that lets a test client connect and then stalls in one of three ways. The
 * constructor binds to an OS-chosen port on 127.0.0.1. In kNoConnection it fills the listen queue
 * with its own connections and starts no thread. Otherwise a background thread accepts connections
 * and keeps every one open; in kPartOfAFile it also answers each once with a partial body. Stop,
 * called by the destructor, sets stopping_, joins that thread and only then closes the listener
 * and every connection in connections_.
 */
#include "silent_server.h"

#include <ws2tcpip.h>

SilentServer::SilentServer(Answer answer, std::size_t fileBytes, std::size_t sentBytes)
    : answer_(answer), fileBytes_(fileBytes), sentBytes_(sentBytes) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads the chosen one back into
  // port_.
  address.sin_port = 0;
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // No connection is ever accepted in kNoConnection, so the backlog given here decides how many
  // connects the fillers must make to fill the queue.
  listen(listener_, answer_ == Answer::kNoConnection ? 0 : 16);
  int length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (answer_ == Answer::kNoConnection)
    FillBacklog(address);
  else
    acceptor_ = std::thread([this] { Accept(); });
}

SilentServer::~SilentServer() {
  Stop();
  WSACleanup();
}

std::string SilentServer::Url(bool secure, const std::string& path) const {
  return std::string(secure ? "https" : "http") + "://" + HostAndPort() + path;
}

std::string SilentServer::HostAndPort() const { return "localhost:" + std::to_string(port_); }

void SilentServer::Stop() {
  // exchange makes a second call, such as the destructor's after an explicit Stop, return at once.
  if (stopping_.exchange(true)) return;
  // Joining before closing the sockets keeps the acceptor from using a socket that is being
  // closed; the thread exits within one 20 ms select wait of stopping_ turning true.
  if (acceptor_.joinable()) acceptor_.join();
  closesocket(listener_);
  for (const SOCKET connection : connections_) closesocket(connection);
  connections_.clear();
}

// Connections that are never accepted fill the listener's queue: the next
// connect waits for a place that never comes.
void SilentServer::FillBacklog(const sockaddr_in& address) {
  for (int i = 0; i < 8; ++i) {
    const SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    // Non-blocking, so connect returns at once instead of waiting for an accept that never comes.
    ioctlsocket(filler, FIONBIO, &nonBlocking);
    connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    connections_.push_back(filler);
  }
}

void SilentServer::Accept() {
  while (!stopping_) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener_, &ready);
    // The 20 ms timeout lets the loop see stopping_ without a pending connection to wake it.
    timeval wait = {0, 20000};
    // Winsock ignores select's first argument; a result of 1 means the listener has a connection
    // waiting.
    if (select(0, &ready, nullptr, nullptr, &wait) != 1) continue;
    const SOCKET connection = accept(listener_, nullptr, nullptr);
    if (connection == INVALID_SOCKET) continue;
    // Held open; never read from again.
    connections_.push_back(connection);
    if (answer_ != Answer::kPartOfAFile) continue;
    char request[4096];
    // One read takes in the request before the answer; its content is not inspected.
    recv(connection, request, sizeof request, 0);
    const std::string total = std::to_string(fileBytes_);
    // Content-Length announces the whole file while fewer bytes follow: for fileBytes 1000 and
    // sentBytes 300 the head says "Content-Length: 1000" and "bytes 0-999/1000", then 300 'k'
    // bytes are sent and the client waits for the other 700.
    const std::string head = "HTTP/1.1 206 Partial Content\r\nContent-Length: " + total +
                             "\r\nContent-Range: bytes 0-" + std::to_string(fileBytes_ - 1) + "/" + total +
                             "\r\n\r\n";
    const std::string reply = head + std::string(sentBytes_, 'k');
    send(connection, reply.data(), static_cast<int>(reply.size()), 0);
  }
}
