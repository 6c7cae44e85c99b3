// storesim: a local stand-in for the store web server and the two file servers
// that the Kestrum Agent talks to, with a control interface for tests.
#include <signal.h>
#include <unistd.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "http.h"
#include "sim.h"
#include "tls.h"

#ifndef STORESIM_DEFAULT_DATA
// A relative path, so without --data the seed data is looked up under the working directory.
#define STORESIM_DEFAULT_DATA "data"
#endif

namespace {

int gWakeFd = -1;  // write end of the self-pipe that ends the main wait

// Only write is called, which may run in a signal handler; the byte wakes the read in main. The
// shutdown hook calls this too, from a control connection's thread.
void onSignal(int) {
  char c = 's';
  ssize_t ignored = ::write(gWakeFd, &c, 1);
  (void)ignored;
}

// Exits with 2; --help prints the same text but returns 0.
int usage(const char* msg) {
  if (msg) std::cerr << "storesim: " << msg << "\n";
  std::cerr << "usage: storesim --state DIR [--data DIR] [--https-port N] [--http-port N]\n"
               "                [--files1-port N] [--files2-port N] [--control-port N]\n"
               "                [--request-deadline-ms N] [--max-connections N] [--log-limit-bytes N]\n";
  return 2;
}

// 0 is accepted and makes open() pick an ephemeral port; "", "80x" and "70000" fail.
bool parsePort(const char* text, int* port) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || !*text || *end || v < 0 || v > 65535) return false;
  *port = static_cast<int>(v);
  return true;
}

// The '-' test is needed because strtoull wraps "-1"; zero is refused, so no deadline, connection
// limit or log limit can be zero.
bool parseCount(const char* text, size_t* count) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || !*text || *end || *text == '-' || v == 0) return false;
  *count = static_cast<size_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace storesim;
  std::string dataDir = STORESIM_DEFAULT_DATA, stateDir;
  // Index p of each name is the index of its listener below: ports[i] is opened for listeners[i],
  // so both orders must stay the same.
  const char* portNames[] = {"https", "http", "files1", "files2", "control"};
  int ports[5] = {0, 0, 0, 0, 0};
  ListenerLimits limits;
  size_t logLimitBytes = 0;
  // An option given twice is a caller's mistake: which one was meant?
  std::set<std::string> given;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return usage(nullptr), 0;
    // Every option but help takes a value.
    if (i + 1 >= argc) return usage(("missing value for " + arg).c_str());
    if (!given.insert(arg).second) return usage((arg + " given twice").c_str());
    const char* value = argv[++i];
    bool known = false;
    if (arg == "--data") dataDir = value, known = true;
    if (arg == "--state") stateDir = value, known = true;
    for (int p = 0; p < 5; ++p) {
      if (arg == std::string("--") + portNames[p] + "-port") {
        if (!parsePort(value, &ports[p])) return usage(("bad port " + arg).c_str());
        known = true;
      }
    }
    size_t count = 0;
    if (arg == "--request-deadline-ms" || arg == "--max-connections" || arg == "--log-limit-bytes") {
      if (!parseCount(value, &count)) return usage(("bad count " + arg).c_str());
      if (arg == "--request-deadline-ms") limits.requestDeadline = std::chrono::milliseconds(count);
      if (arg == "--max-connections") limits.maxConnections = count;
      if (arg == "--log-limit-bytes") logLimitBytes = count;
      known = true;
    }
    if (!known) return usage(("unknown option " + arg).c_str());
  }
  if (stateDir.empty()) return usage("--state DIR is required");

  // Self-pipe: signals and the control shutdown both write one byte to it, and main blocks reading
  // the other end.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    std::perror("storesim: pipe");
    return 1;
  }
  gWakeFd = pipeFds[1];
  ::signal(SIGPIPE, SIG_IGN);
  // No SA_RESTART: a signal breaks the read below with EINTR, which the loop retries.
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  std::string error;
  TlsFiles tlsFiles;
  // The CA file named in tlsFiles is printed in the ready line for clients to trust.
  if (!ensureCertificates(stateDir, &tlsFiles, &error)) {
    std::cerr << "storesim: " << error << "\n";
    return 1;
  }
  SSL_CTX* tls = makeServerContext(tlsFiles, &error);
  if (!tls) {
    std::cerr << "storesim: " << error << "\n";
    return 1;
  }

  int status = 0;
  {
    // Scoped so the listeners, whose handlers hold references to sim and which use tls, are gone
    // before tls is freed.
    Simulator sim(dataDir, stateDir);
    if (!sim.reload(&error)) {
      std::cerr << "storesim: seed data: " << error << "\n";
      SSL_CTX_free(tls);
      return 1;
    }
    // controlShutdown returns this as the reply's after, so the process stops only once the "ok"
    // is written.
    sim.setShutdownHook([] { onSignal(0); });
    // Zero keeps the Simulator's own limit.
    if (logLimitBytes) sim.setLogLimit(logLimitBytes);
    ListenerLimits controlLimits = limits;
    // 256u << 20 is 268435456 bytes.
    controlLimits.maxBodyBytes = 256u << 20;  // scripted replies of tens of megabytes

    // name is passed on as the listener name, which decides transport checks and override
    // matching.
    auto service = [&sim](const std::string& name, Role role) {
      return [&sim, name, role](const Request& req) { return sim.handleService(name, role, req); };
    };
    std::vector<std::unique_ptr<Listener>> listeners;
    listeners.push_back(std::make_unique<Listener>("https", service("https", Role::Store), tls, limits));
    listeners.push_back(std::make_unique<Listener>("http", service("http", Role::Store), nullptr, limits));
    listeners.push_back(
        std::make_unique<Listener>("files1", service("files1", Role::Files), nullptr, limits));
    listeners.push_back(
        std::make_unique<Listener>("files2", service("files2", Role::Files), nullptr, limits));
    listeners.push_back(std::make_unique<Listener>(
        "control", [&sim](const Request& req) { return sim.handleControl(req); }, nullptr, controlLimits));

    // Used by the file-server control: up resumes a suspended listener, down suspends it.
    sim.setListenerSwitch([&listeners](const std::string& name, bool up, std::string* err) {
      for (auto& l : listeners) {
        if (l->name() != name) continue;
        if (up) return l->resume(err);
        l->suspend();
        return true;
      }
      *err = "no listener " + name;
      return false;
    });

    // Stops at the first failure; listeners already opened are still stopped below.
    for (size_t i = 0; i < listeners.size() && status == 0; ++i) {
      if (!listeners[i]->open(ports[i], &error)) {
        std::cerr << "storesim: " << error << "\n";
        status = 1;
      }
    }
    if (status == 0) {
      // Started only after every port is bound, so the ready line reports real ports, ephemeral
      // ones included.
      for (auto& l : listeners) l->start();
      std::string line = "storesim ready";
      for (auto& l : listeners) line += " " + l->name() + "=" + std::to_string(l->port());
      line += " ca=" + tlsFiles.caDer + "\n";
      std::fputs(line.c_str(), stdout);
      // Flushed at once, since stdout is usually a pipe that a test reads while waiting for this
      // line.
      std::fflush(stdout);

      char c;
      // Any byte, end of file or another error ends the wait.
      while (::read(pipeFds[0], &c, 1) < 0 && errno == EINTR) {
      }
    }
    // Control first, so no new faults are scripted while the others wind down.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) (*it)->stop();
  }
  // Safe only now that every listener is destroyed.
  SSL_CTX_free(tls);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  return status;
}
