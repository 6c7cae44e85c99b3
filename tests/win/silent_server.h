// A server that accepts connections on loopback and never sends a byte:
// what a store that stopped answering looks like to the agent.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class SilentServer {
 public:
  SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  // Closes every connection, which ends a client still waiting.
  ~SilentServer();

  int port() const { return port_; }
  // "http://localhost:PORT" + path, or "https://...".
  std::string Url(bool secure, const std::string& path) const;
  void Stop();

 private:
  void Accept();

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<SOCKET> connections_;
  std::thread acceptor_;
};
