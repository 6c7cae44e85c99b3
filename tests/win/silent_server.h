// A server on loopback that stops short: it accepts and never sends a byte
// (a store that stopped answering), sends a file's headers and the first
// part of its body and then holds the connection open (a file server that
// stalled), or never accepts at all, so that a connect to it never completes.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

class SilentServer {
 public:
  enum class Answer { kNothing, kPartOfAFile, kNoConnection };

  // For kPartOfAFile: a 206 answer for a file of fileBytes, of which the
  // first sentBytes are sent.
  explicit SilentServer(Answer answer = Answer::kNothing, std::size_t fileBytes = 0,
                        std::size_t sentBytes = 0);
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  // Closes every connection, which ends a client still waiting.
  ~SilentServer();

  int port() const { return port_; }
  // "http://localhost:PORT" + path, or "https://...".
  std::string Url(bool secure, const std::string& path) const;
  // "localhost:PORT", as a file server is named.
  std::string HostAndPort() const;
  void Stop();

 private:
  void Accept();
  void FillBacklog(const sockaddr_in& address);

  Answer answer_;
  std::size_t fileBytes_;
  std::size_t sentBytes_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<SOCKET> connections_;
  std::thread acceptor_;
};
