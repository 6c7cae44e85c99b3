// The simulated store: request handling for the store and file listeners, the
// scripted replies and faults, the request log and the control interface.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "catalog.h"
#include "files.h"
#include "form.h"
#include "http.h"

namespace storesim {

enum class Role { Store, Files };

class Simulator {
public:
    explicit Simulator(std::string dataDir);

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
    Response unknownAction(const Request& req, const Form& form);
    Response staticFile(const Request& req);
    // File servers and the requests that lead to them.
    Response sendFile(const Request& req, const Form& form);
    Response fileLink(const Request& req, const Form& form);
    Response postProcess(const Request& req, const Form& form);
    Response controlFileServer(const Request& req);
    bool resetFileServers(std::string* error);

    // Control interface.
    Response controlReset(const Request& req);
    Response controlOverride(const Request& req, bool drop);
    Response controlLog(const Request& req);
    Response controlNotice(const Request& req);
    Response controlShutdown(const Request& req);

    static const std::vector<Route>& routes();

    std::string dataDir_;
    std::function<void()> shutdownHook_;
    std::mutex mu_;  // guards everything below
    SeedData seed_;
    std::deque<Override> overrides_;
    std::vector<LogEntry> log_;
    std::map<std::string, FileServerFaults> fileFaults_;  // by listener name
    ListenerSwitch listenerSwitch_;
};

}  // namespace storesim
