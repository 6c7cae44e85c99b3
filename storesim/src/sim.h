// The simulated store: request handling for the store and file listeners, the
// scripted replies and faults, the request log and the control interface.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "catalog.h"
#include "files.h"
#include "form.h"
#include "http.h"

namespace storesim {

enum class Role { Store, Files };

// A text/plain reply.
Response textReply(const std::string& body, int status = 200);

class Simulator {
 public:
  // Accounts created or changed through the store are kept under stateDir
  // (none are kept when it is empty).
  explicit Simulator(std::string dataDir, std::string stateDir = "");

  // (Re)reads the seed data; on failure the previous data stays in use.
  bool reload(std::string* error);

  // Handles a request that arrived on a store or file listener (named e.g. "https").
  Response handleService(const std::string& listener, Role role, const Request& req);
  // Handles a request on the control listener.
  Response handleControl(const Request& req);

  // Called after the reply to POST /control/shutdown has been sent.
  void setShutdownHook(std::function<void()> hook) { shutdownHook_ = std::move(hook); }
  // Takes a file listener down (connections refused) or up again; set before the
  // listeners start. False with a message when the listener cannot be reopened.
  using ListenerSwitch = std::function<bool(const std::string& listener, bool up, std::string* error)>;
  void setListenerSwitch(ListenerSwitch fn) { listenerSwitch_ = std::move(fn); }

  // The form action of a request: from the body of a POST; otherwise from the
  // body, else from the query string.
  static std::string actionOf(const Request& req);

  // The request log keeps the newest requests up to about this many bytes.
  void setLogLimit(size_t bytes) { logLimitBytes_ = bytes; }

 private:
  struct Override {
    std::string path, action, listener;  // action/listener empty = any
    int remaining = 1;
    Disposition disposition = Disposition::Reply;
    int status = 200;
    std::string contentType;
    std::vector<Header> headers;
    std::string body;
    size_t declaredLength = 0;
    bool applyFirst = false;  // the store handles the request, then the drop happens
  };
  struct LogEntry {
    std::string listener;
    Request req;
    int refusedWith = 0;  // the status of a refused request
    size_t bytes = 0;     // its share of the log's limit
  };
  using RouteFn = Response (Simulator::*)(const Request&, const Form&);
  // Where the store takes a request: by method over HTTPS (the https listener)
  // or over plain HTTP (the http listener for the store, files1 and files2 for
  // the file servers). A route accepts one or more of these.
  enum Accept : unsigned {
    kHttpsPost = 1u << 0,  // form actions
    kHttpsGet = 1u << 1,   // pages opened in the browser
    kHttpGet = 1u << 2,    // the notice, pictures, product files
    kHttpPost = 1u << 3,
  };
  struct Route {
    Role role;
    std::string path;    // a final "*" matches any rest
    std::string action;  // "*" = any action
    RouteFn fn;
    unsigned accept = kHttpsPost;
  };

  bool takeOverride(const std::string& listener, const Request& req, const std::string& action,
                    Override* out);
  const Route* findRoute(Role role, const std::string& listener, const Request& req,
                         const std::string& action, Response* refusal) const;
  void logRequest(const std::string& listener, const Request& req, int refusedWith);

  // Store web server.
  Response catalog(const Request& req, const Form& form);
  Response notice(const Request& req, const Form& form);
  Response purchases(const Request& req, const Form& form);
  Response coupon(const Request& req, const Form& form);
  Response unknownAction(const Request& req, const Form& form);
  // Account management (account_store.h).
  Response account(const Request& req, const Form& form);
  Response terms(const Request& req, const Form& form);
  Response verifyPage(const Request& req, const Form& form);
  Response staticFile(const Request& req, const Form& form);
  // File servers and the requests that lead to them.
  Response sendFile(const Request& req, const Form& form);
  Response fileLink(const Request& req, const Form& form);
  Response postProcess(const Request& req, const Form& form);
  Response controlFileServer(const Request& req);
  bool resetFileServers(std::string* error);

  // Checkout (checkout.cpp): purchases, PayPal sessions and their page, the terms page.
  struct Order {
    const Vendor* vendor = nullptr;
    Account* account = nullptr;
    std::vector<const Product*> products;
    std::string total;  // "$" and two decimals, as sent
  };
  struct PayPalSession {
    std::string total;
    bool approved = false;
  };
  Response purchase(const Request& req, const Form& form);
  Response payPal(const Request& req, const Form& form);
  Response storePage(const Request& req, const Form& form);
  Response lostPasswordPage(const Request& req, const Form& form);
  // One record of an order's product list.
  struct OrderLine {
    const Product* product = nullptr;
    std::string price, reference, tax;  // as sent
  };
  std::string checkOrder(const Request& req, const Form& form, Order* order);
  std::string checkPrices(const Order& order, const std::vector<OrderLine>& lines, bool gift);
  static std::vector<long long> storePrices(const Vendor& vendor, const Account& account,
                                            const std::vector<OrderLine>& lines, const OrderLine& line);
  std::string fulfil(const Order& order, bool gift);
  void resetCheckout();
  // Order numbers go on after the highest one the accounts hold.
  void continueOrderNumbers();

  // Control interface.
  Response controlReset(const Request& req);
  Response controlOverride(const Request& req, bool drop);
  Response controlLog(const Request& req);
  Response controlNotice(const Request& req);
  Response controlShutdown(const Request& req);
  Response controlVerify(const Request& req);
  Response controlPricing(const Request& req);

  static const std::vector<Route>& routes();

  std::string dataDir_;
  std::string stateDir_;
  std::function<void()> shutdownHook_;
  std::mutex mu_;  // guards everything below
  SeedData seed_;
  std::deque<Override> overrides_;
  std::deque<LogEntry> log_;
  size_t logBytes_ = 0;
  size_t logDropped_ = 0;  // oldest entries let go since the last reset
  size_t logLimitBytes_ = 16u << 20;
  std::map<std::string, PayPalSession> payPal_;  // by token
  int nextOrder_ = 0;
  // Orders priced as the client sent them, owned products bought again (for
  // tests of what the client sends); a reset makes the store strict again.
  bool trustPrices_ = false;
  std::mt19937 random_{std::random_device{}()};
  std::map<std::string, FileServerFaults> fileFaults_;  // by listener name
  ListenerSwitch listenerSwitch_;
};

}  // namespace storesim
