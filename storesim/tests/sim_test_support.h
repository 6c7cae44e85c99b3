// What the storesim tests share: a storesim process started with ephemeral ports and
// its own state directory (its ports read from the ready line, killed when the test is
// done), and small text helpers.
#pragma once

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <openssl/x509.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace storesim_test {

namespace fs = std::filesystem;

inline std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = text.find(sep, start)) != std::string::npos; start = p + 1)
    out.push_back(text.substr(start, p - start));
  out.push_back(text.substr(start));
  return out;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One storesim process with ephemeral ports and its own state directory.
class Server {
 public:
  explicit Server(std::string stateDir = "", std::vector<std::string> options = {})
      : stateDir_(std::move(stateDir)) {
    if (stateDir_.empty()) {
      char tmpl[] = "/tmp/storesim-test-XXXXXX";
      stateDir_ = mkdtemp(tmpl);
      ownState_ = true;
    }
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> args = {STORESIM_EXE, "--state", stateDir_, "--data", STORESIM_DATA};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, STORESIM_EXE, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[4096] = "";
    if (f && fgets(line, sizeof line, f)) readyLine_ = line;
    if (f) fclose(f);
    std::istringstream in(readyLine_);
    std::string word;
    while (in >> word) {
      size_t eq = word.find('=');
      if (eq != std::string::npos) fields_[word.substr(0, eq)] = word.substr(eq + 1);
    }
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (ownState_) fs::remove_all(stateDir_);
  }

  bool ready() const { return readyLine_.rfind("storesim ready ", 0) == 0; }
  int port(const std::string& name) const { return std::atoi(fields_.at(name).c_str()); }
  const std::string& readyLine() const { return readyLine_; }
  std::string caDer() const { return fields_.at("ca"); }
  const std::string& stateDir() const { return stateDir_; }

  // Waits for the process to end; its exit status, or -1 when it did not exit normally.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int sig) { kill(pid_, sig); }
  pid_t pid() const { return pid_; }

  httplib::Client control() const { return httplib::Client("127.0.0.1", port("control")); }

  // An HTTPS client that trusts only the CA from the ready line's ca.der.
  std::unique_ptr<httplib::SSLClient> https() const {
    auto cli = std::make_unique<httplib::SSLClient>("localhost", port("https"));
    std::string der = readFile(caDer());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* ca = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_free(ca);
    cli->set_ca_cert_store(store);
    cli->enable_server_certificate_verification(true);
    return cli;
  }

 private:
  std::string stateDir_;
  bool ownState_ = false;
  pid_t pid_ = -1;
  std::string readyLine_;
  std::map<std::string, std::string> fields_;
};

}  // namespace storesim_test
