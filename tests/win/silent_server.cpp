#include "silent_server.h"

#include <ws2tcpip.h>

SilentServer::SilentServer() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 16);
  int length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

SilentServer::~SilentServer() {
  Stop();
  WSACleanup();
}

std::string SilentServer::Url(bool secure, const std::string& path) const {
  return std::string(secure ? "https" : "http") + "://localhost:" + std::to_string(port_) + path;
}

void SilentServer::Stop() {
  if (stopping_.exchange(true)) return;
  if (acceptor_.joinable()) acceptor_.join();
  closesocket(listener_);
  for (const SOCKET connection : connections_) closesocket(connection);
  connections_.clear();
}

void SilentServer::Accept() {
  while (!stopping_) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener_, &ready);
    timeval wait = {0, 20000};
    if (select(0, &ready, nullptr, nullptr, &wait) != 1) continue;
    const SOCKET connection = accept(listener_, nullptr, nullptr);
    // Held open and never read from or written to.
    if (connection != INVALID_SOCKET) connections_.push_back(connection);
  }
}
