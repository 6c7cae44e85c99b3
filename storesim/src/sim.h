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

    // The form action of a request: from the body, else from the query string.
    static std::string actionOf(const Request& req);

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
    };
    struct LogEntry {
        std::string listener;
        Request req;
    };
    using RouteFn = Response (Simulator::*)(const Request&, const Form&);
    struct Route {
        Role role;
        std::string path;
        std::string action;  // "*" = any action
        RouteFn fn;
    };

    bool takeOverride(const std::string& listener, const Request& req, const std::string& action,
                      Override* out);
    Response route(Role role, const Request& req, const std::string& action);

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
    Response staticFile(const Request& req);
    // File servers.
    Response sendFile(const Request& req, const Form& form);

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
    std::string checkOrder(const Request& req, const Form& form, Order* order);
    std::string fulfil(const Order& order, bool gift);
    void resetCheckout();

    // Control interface.
    Response controlReset(const Request& req);
    Response controlOverride(const Request& req, bool drop);
    Response controlLog(const Request& req);
    Response controlNotice(const Request& req);
    Response controlShutdown(const Request& req);
    Response controlVerify(const Request& req);

    static const std::vector<Route>& routes();

    std::string dataDir_;
    std::string stateDir_;
    std::function<void()> shutdownHook_;
    std::mutex mu_;  // guards everything below
    SeedData seed_;
    std::deque<Override> overrides_;
    std::vector<LogEntry> log_;
    std::map<std::string, PayPalSession> payPal_;  // by token
    int nextOrder_ = 0;
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace storesim
