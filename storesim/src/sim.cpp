#include "sim.h"

#include "account_store.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace storesim {

namespace {

Form requestForm(const Request& req) {
  // A posted form is its body alone, as the store's pages read it, so that
  // credentials in an address are never taken.
  if (req.method == "POST") return Form::parse(req.body);
  // Body pairs first, so that a name in the body wins over the same name in the query.
  std::string text = req.body;
  if (!req.query.empty()) text += (text.empty() ? "" : "&") + req.query;
  return Form::parse(text);
}

bool parseCount(const std::string& text, int* out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *out = std::atoi(text.c_str());
  return true;
}

std::string contentTypeFor(const fs::path& p) {
  std::string ext = p.extension().string();
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".txt") return "text/plain";
  if (ext == ".html" || ext == ".htm") return "text/html";
  return "application/octet-stream";
}

const char* const kListeners[] = {"https", "http", "files1", "files2"};

}  // namespace

Response textReply(const std::string& body, int status) {
  Response r;
  r.status = status;
  r.contentType = "text/plain";
  r.body = body;
  return r;
}

Simulator::Simulator(std::string dataDir, std::string stateDir)
    : dataDir_(std::move(dataDir)), stateDir_(std::move(stateDir)) {
  resetCheckout();
}

bool Simulator::reload(std::string* error) {
  SeedData fresh;
  if (!loadSeedData(dataDir_, &fresh, error)) return false;
  if (!loadStateAccounts(stateDir_, &fresh, error)) return false;
  std::lock_guard<std::mutex> lock(mu_);
  seed_ = std::move(fresh);
  continueOrderNumbers();
  return true;
}

std::string Simulator::actionOf(const Request& req) { return requestForm(req).get("action"); }

// ---------------------------------------------------------------------------
// Store and file listeners

const std::vector<Simulator::Route>& Simulator::routes() {
  // Keyed by path and form action; a row naming the action is taken before a
  // "*" row, then the first row that accepts the request's transport and
  // method. A request that only rows for other transports or methods match is
  // refused. The last column defaults to kHttpsPost, the form actions.
  static const std::vector<Route> table = {
      {Role::Store, "/v7udizaduv1.asp", "catalog", &Simulator::catalog},
      {Role::Store, "/v7udizaduv1.asp", "qsnotify", &Simulator::notice, kHttpGet},
      {Role::Store, "/v7udizaduv1.asp", "getpurchases", &Simulator::purchases},
      {Role::Store, "/v7udizaduv1.asp", "*", &Simulator::unknownAction},
      {Role::Store, "/vendors/*", "*", &Simulator::staticFile, kHttpGet},
      {Role::Store, "/legacy.jpg", "*", &Simulator::staticFile, kHttpGet},
      {Role::Files, "/sendfile.php", "*", &Simulator::sendFile, kHttpGet},
      {Role::Store, "/k7coupon1.asp", "*", &Simulator::coupon},
      {Role::Store, "/cgi-bin/k7process1.asp", "*", &Simulator::purchase},
      // The PayPal session is asked for by form; its page is opened in the browser.
      {Role::Store, "/k7paypal1.asp", "*", &Simulator::payPal, kHttpsPost | kHttpsGet},
      {Role::Store, "/view.asp", "*", &Simulator::storePage, kHttpsGet},
      {Role::Store, "/lostpwd.asp", "*", &Simulator::lostPasswordPage, kHttpsGet},
      {Role::Store, "/k7account.asp", "*", &Simulator::account, kHttpsPost | kHttpsGet},
      {Role::Store, "/k7terms.asp", "*", &Simulator::terms, kHttpsPost | kHttpsGet},
      {Role::Store, "/k7verify.asp", "*", &Simulator::verifyPage, kHttpsGet | kHttpGet},
      // Downloads: the file link and the demo vendor's post-processing script.
      {Role::Store, "/k7getfile.asp", "*", &Simulator::fileLink},
      {Role::Store, "/vendorscripts/calder/postprocess.asp", "*", &Simulator::postProcess},
  };
  return table;
}

namespace {

bool pathMatches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*')
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == path;
}

}  // namespace

// The route that answers the request; null when none does. A refused request
// also gets its refusal: 403 when its path is served over the other transport
// only, 405 when it takes other methods over this one.
const Simulator::Route* Simulator::findRoute(Role role, const std::string& listener, const Request& req,
                                             const std::string& action, Response* refusal) const {
  const bool secure = listener == "https";
  // The file servers answer HEAD as they answer GET, without the body.
  const bool get = req.method == "GET" || (role == Role::Files && req.method == "HEAD");
  const unsigned wanted = get                    ? (secure ? kHttpsGet : kHttpGet)
                          : req.method == "POST" ? (secure ? kHttpsPost : kHttpPost)
                                                 : 0u;
  bool named = false;
  for (const Route& r : routes())
    named = named || (r.role == role && pathMatches(r.path, req.path) && r.action == action);
  unsigned acceptedByPath = 0;
  for (const Route& r : routes()) {
    if (r.role != role || !pathMatches(r.path, req.path)) continue;
    if (named ? r.action != action : r.action != "*") continue;
    if (r.accept & wanted) return &r;
    acceptedByPath |= r.accept;
  }
  if (!acceptedByPath) return nullptr;
  const bool getAllowed = acceptedByPath & (secure ? kHttpsGet : kHttpGet);
  const bool postAllowed = acceptedByPath & (secure ? kHttpsPost : kHttpPost);
  const std::string allowed = getAllowed && postAllowed ? "GET, POST"
                              : getAllowed              ? "GET"
                              : postAllowed             ? "POST"
                                                        : "";
  if (allowed.empty()) {
    *refusal = textReply(secure ? "Use HTTP\n" : "Use HTTPS\n", 403);
  } else {
    *refusal = textReply("Use " + allowed + "\n", 405);
    refusal->headers.push_back({"Allow", allowed});
  }
  return nullptr;
}

void Simulator::logRequest(const std::string& listener, const Request& req, int refusedWith) {
  LogEntry e{listener, req, refusedWith, 0};
  e.bytes = 64 + req.method.size() + req.target.size() + req.body.size();
  for (const Header& h : req.headers) e.bytes += h.name.size() + h.value.size() + 4;
  std::lock_guard<std::mutex> lock(mu_);
  // The newest entry always stays, so a test reads back the request it just made.
  while (!log_.empty() && logBytes_ + e.bytes > logLimitBytes_) {
    logBytes_ -= log_.front().bytes;
    log_.pop_front();
    ++logDropped_;
  }
  logBytes_ += e.bytes;
  log_.push_back(std::move(e));
}

Response Simulator::handleService(const std::string& listener, Role role, const Request& req) {
  std::string action = actionOf(req);
  Response refusal;
  refusal.status = 0;
  const Route* r = findRoute(role, listener, req, action, &refusal);
  logRequest(listener, req, refusal.status);
  if (refusal.status) return refusal;
  // Scripts and drops stand in for the store's answer, so only where it answers;
  // paths without a route take them on any listener (tests of the transport).
  Override ov;
  if (takeOverride(listener, req, action, &ov)) {
    // The store did its work; only its reply is lost on the way back.
    if (ov.applyFirst && r) (this->*r->fn)(req, requestForm(req));
    Response out;
    out.disposition = ov.disposition;
    out.status = ov.status;
    out.contentType = ov.contentType;
    out.headers = ov.headers;
    out.body = std::move(ov.body);
    out.declaredLength = ov.declaredLength;
    return out;
  }
  if (!r) return textReply("Not Found\n", 404);
  return (this->*r->fn)(req, requestForm(req));
}

bool Simulator::takeOverride(const std::string& listener, const Request& req, const std::string& action,
                             Override* out) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = overrides_.begin(); it != overrides_.end(); ++it) {
    if (it->path != req.path) continue;
    if (!it->action.empty() && it->action != action) continue;
    if (!it->listener.empty() && it->listener != listener) continue;
    *out = *it;
    if (--it->remaining <= 0) overrides_.erase(it);
    return true;
  }
  return false;
}

Response Simulator::catalog(const Request&, const Form& form) {
  std::lock_guard<std::mutex> lock(mu_);
  auto v = seed_.vendors.find(form.get("vendorid"));
  if (v == seed_.vendors.end()) return textReply("Error:1");
  if (form.get("version") != "2.11") return textReply("err:version");
  return textReply(catalogReply(v->second));
}

// The vendor's current notice; an empty reply when there is none.
Response Simulator::notice(const Request&, const Form& form) {
  std::lock_guard<std::mutex> lock(mu_);
  auto v = seed_.vendors.find(form.get("vendorid"));
  return textReply(v == seed_.vendors.end() ? "" : noticeReply(v->second));
}

// The login: the account's purchases from one vendor, or "Error:1" for an unknown
// vendor or wrong credentials.
Response Simulator::purchases(const Request&, const Form& form) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string vendorId = form.get("vendorid");
  if (!seed_.vendors.count(vendorId)) return textReply("Error:1");
  const Account* account = findAccount(seed_, form.get("email"), form.get("password"));
  if (!account) return textReply("Error:1");
  return textReply(purchasesReply(*account, vendorId));
}

// A coupon code, or "auto" for an upgrade discount tied to an earlier purchase.
Response Simulator::coupon(const Request&, const Form& form) {
  std::lock_guard<std::mutex> lock(mu_);
  auto v = seed_.vendors.find(form.get("vendorid"));
  if (v == seed_.vendors.end()) return textReply("fail|We could not find this store.");
  const Account* account = findAccount(seed_, form.get("email"), form.get("password"));
  return textReply(couponReply(v->second, account, form.get("productid"), form.get("coupon")));
}

Response Simulator::unknownAction(const Request&, const Form&) { return textReply("Error:1"); }

Response Simulator::account(const Request& req, const Form& form) {
  std::lock_guard<std::mutex> lock(mu_);
  return textReply(accountFormReply(&seed_, stateDir_, form, req.header("Host")));
}

Response Simulator::terms(const Request&, const Form&) { return textReply(termsText(dataDir_)); }

// The page the verification mail links to.
Response Simulator::verifyPage(const Request&, const Form& form) {
  bool verified = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    verified = verifyAccount(&seed_, stateDir_, form.get("email"), form.get("code"), true);
  }
  Response r = textReply(verified ? "<html><body><p>Your Kestrum account is verified. You can "
                                    "return to the Kestrum Agent.</p></body></html>\n"
                                  : "<html><body><p>This verification link is not valid."
                                    "</p></body></html>\n",
                         verified ? 200 : 400);
  r.contentType = "text/html";
  return r;
}

// Pictures and other plain files under DATA/public, e.g. /vendors/calder/logo_s.png.
Response Simulator::staticFile(const Request& req, const Form&) {
  const std::string& p = req.path;
  bool safe = p.size() > 1 && p[0] == '/' && p.find("..") == std::string::npos &&
              p.find('\\') == std::string::npos && p.find('%') == std::string::npos &&
              p.find("//") == std::string::npos && p.find('\0') == std::string::npos;
  fs::path file = fs::path(dataDir_) / "public" / p.substr(1);
  std::error_code ec;
  if (!safe || !fs::is_regular_file(file, ec)) return textReply("Not Found\n", 404);
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  Response r;
  r.contentType = contentTypeFor(file);
  r.body = ss.str();
  return r;
}

// ---------------------------------------------------------------------------
// File servers and the requests that lead to them

Response Simulator::sendFile(const Request& req, const Form& form) {
  FileServerFaults faults;
  ServedFile file;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = fileFaults_.find(req.listener);
    if (it != fileFaults_.end() && it->second.actOnRequests()) {
      faults = it->second;
      if (it->second.remaining > 0 && --it->second.remaining == 0) {
        FileServerFaults healthy;
        healthy.down = it->second.down;
        it->second = healthy;
      }
    }
    found = findServedFile(seed_, form.get("id"), &file);
  }
  if (!found && !faults.hang && faults.status == 0) return fileErrorPage(404);
  return fileReply(file, req, faults);
}

Response Simulator::fileLink(const Request&, const Form& form) {
  std::lock_guard<std::mutex> lock(mu_);
  return textReply(fileLinkReply(seed_, form));
}

// "/vendorscripts/<vendor id>/postprocess.asp"
Response Simulator::postProcess(const Request& req, const Form& form) {
  const std::string prefix = "/vendorscripts/";
  std::string vendorId = req.path.substr(prefix.size(), req.path.find('/', prefix.size()) - prefix.size());
  std::lock_guard<std::mutex> lock(mu_);
  return textReply(postProcessReply(seed_, vendorId, form));
}

// Sets every fault of one file server at once; a call naming only the listener
// makes it healthy again.
Response Simulator::controlFileServer(const Request& req) {
  Form q = Form::parse(req.query);
  std::string listener = q.get("listener"), error;
  if (listener != "files1" && listener != "files2")
    return textReply("listener must be files1 or files2\n", 400);
  FileServerFaults faults;
  if (!parseFileServerFaults(q, &faults, &error)) return textReply(error + "\n", 400);
  if (listenerSwitch_ && !listenerSwitch_(listener, !faults.down, &error))
    return textReply(error + "\n", 500);
  std::lock_guard<std::mutex> lock(mu_);
  fileFaults_[listener] = faults;
  return textReply("ok\n");
}

bool Simulator::resetFileServers(std::string* error) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    fileFaults_.clear();
  }
  for (const char* listener : {"files1", "files2"})
    if (listenerSwitch_ && !listenerSwitch_(listener, true, error)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Control interface

Response Simulator::handleControl(const Request& req) {
  struct Endpoint {
    const char* path;
    const char* method;
    std::function<Response()> fn;
  };
  const Endpoint endpoints[] = {
      {"/control/reset", "POST", [&] { return controlReset(req); }},
      {"/control/script", "POST", [&] { return controlOverride(req, false); }},
      {"/control/drop", "POST", [&] { return controlOverride(req, true); }},
      {"/control/log", "GET", [&] { return controlLog(req); }},
      {"/control/notice", "POST", [&] { return controlNotice(req); }},
      {"/control/shutdown", "POST", [&] { return controlShutdown(req); }},
      {"/control/verify", "POST", [&] { return controlVerify(req); }},
      {"/control/fileserver", "POST", [&] { return controlFileServer(req); }},
      {"/control/pricing", "POST", [&] { return controlPricing(req); }},
  };
  for (const Endpoint& e : endpoints) {
    if (req.path != e.path) continue;
    if (req.method != e.method) return textReply(std::string("use ") + e.method + "\n", 405);
    return e.fn();
  }
  return textReply("Not Found\n", 404);
}

Response Simulator::controlReset(const Request&) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    overrides_.clear();
    log_.clear();
    resetCheckout();
    clearStateAccounts(stateDir_);
    logBytes_ = 0;
    logDropped_ = 0;
  }
  std::string error;
  if (!resetFileServers(&error)) return textReply("file servers not reset: " + error + "\n", 500);
  if (!reload(&error)) return textReply("seed data not reloaded: " + error + "\n", 500);
  return textReply("ok\n");
}

Response Simulator::controlOverride(const Request& req, bool drop) {
  Form q = Form::parse(req.query);
  Override ov;
  ov.path = q.get("path");
  ov.action = q.get("action");
  ov.listener = q.get("listener");
  ov.contentType = q.get("type", "text/plain");
  ov.body = req.body;
  if (ov.path.empty() || ov.path[0] != '/') return textReply("path=/... required\n", 400);
  if (!ov.listener.empty() &&
      std::find(std::begin(kListeners), std::end(kListeners), ov.listener) == std::end(kListeners))
    return textReply("listener must be https, http, files1 or files2\n", 400);
  if (q.has("times") && (!parseCount(q.get("times"), &ov.remaining) || ov.remaining < 1))
    return textReply("times must be a positive integer\n", 400);
  if (q.has("status") && (!parseCount(q.get("status"), &ov.status) || ov.status < 100 || ov.status > 599))
    return textReply("status must be 100..599\n", 400);
  for (const std::string& h : q.getAll("header")) {
    size_t colon = h.find(':');
    if (colon == std::string::npos || colon == 0 || h.find_first_of("\r\n") != std::string::npos)
      return textReply("header must be \"Name: value\"\n", 400);
    size_t v = h.find_first_not_of(' ', colon + 1);
    ov.headers.push_back({h.substr(0, colon), v == std::string::npos ? "" : h.substr(v)});
  }
  if (drop) {
    std::string mode = q.get("mode", "close");
    if (mode == "close") {
      ov.disposition = Disposition::DropClose;
    } else if (mode == "partial") {
      ov.disposition = Disposition::DropPartial;
      ov.declaredLength = ov.body.size() + 1024;
      int length = 0;
      if (q.has("length")) {
        if (!parseCount(q.get("length"), &length) || static_cast<size_t>(length) <= ov.body.size())
          return textReply("length must exceed the body length\n", 400);
        ov.declaredLength = static_cast<size_t>(length);
      }
    } else if (mode == "hang") {
      ov.disposition = Disposition::Hang;
    } else if (mode == "applied") {
      ov.disposition = Disposition::DropClose;
      ov.applyFirst = true;
    } else {
      return textReply("mode must be close, partial, hang or applied\n", 400);
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  overrides_.push_back(std::move(ov));
  return textReply("ok\n");
}

Response Simulator::controlLog(const Request& req) {
  Form q = Form::parse(req.query);
  std::string path = q.get("path"), listener = q.get("listener");
  bool refusedOnly = q.get("refused") == "1";
  Response r;
  r.contentType = "application/octet-stream";
  std::lock_guard<std::mutex> lock(mu_);
  r.headers.push_back({"X-Log-Dropped", std::to_string(logDropped_)});
  for (const LogEntry& e : log_) {
    if (!path.empty() && e.req.path != path) continue;
    if (!listener.empty() && e.listener != listener) continue;
    if (refusedOnly && !e.refusedWith) continue;
    const Request& x = e.req;
    r.body += "REQ " + x.method + " " + x.path + " " + (x.query.empty() ? "-" : x.query) + " " +
              std::to_string(x.body.size());
    if (e.refusedWith) r.body += " refused " + std::to_string(e.refusedWith) + " on " + e.listener;
    r.body += "\n";
    for (const Header& h : x.headers) r.body += h.name + ": " + h.value + "\n";
    r.body += "\n";
    r.body += x.body;
    r.body += "\n";
  }
  return r;
}

// Sets a vendor's notice until the next reset; without a number it has none.
Response Simulator::controlNotice(const Request& req) {
  Form q = Form::parse(req.query);
  std::string number = q.get("number");
  if (!number.empty() && !validNoticeNumber(number)) return textReply("number must be 1 to 10 digits\n", 400);
  std::lock_guard<std::mutex> lock(mu_);
  auto v = seed_.vendors.find(q.get("vendorid"));
  if (v == seed_.vendors.end()) return textReply("unknown vendorid\n", 404);
  v->second.noticeNumber = number;
  v->second.noticeText = number.empty() ? "" : req.body;
  return textReply("ok\n");
}

// Marks an account verified as following its mailed link would.
Response Simulator::controlVerify(const Request& req) {
  const Form q = Form::parse(req.query);
  std::lock_guard<std::mutex> lock(mu_);
  if (!verifyAccount(&seed_, stateDir_, q.get("email"), "", false)) return textReply("unknown email\n", 404);
  return textReply("ok\n");
}

// "trust=1": orders are taken at the client's prices and owned products are
// sold again, as a store that trusts the client would; "trust=0" (and a
// reset): the store prices every line itself.
Response Simulator::controlPricing(const Request& req) {
  const std::string trust = Form::parse(req.query).get("trust");
  if (trust != "0" && trust != "1") return textReply("trust must be 0 or 1\n", 400);
  std::lock_guard<std::mutex> lock(mu_);
  trustPrices_ = trust == "1";
  return textReply("ok\n");
}

Response Simulator::controlShutdown(const Request&) {
  Response r = textReply("ok\n");
  r.after = shutdownHook_;
  return r;
}

}  // namespace storesim
