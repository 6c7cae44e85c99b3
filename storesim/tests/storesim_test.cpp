// storesim tests: seed data and form decoding in-process, everything else against a
// running storesim process through its HTTPS, HTTP and control listeners.
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "catalog.h"
#include "form.h"
#include "http.h"
#include "sim_test_support.h"

namespace fs = std::filesystem;
using namespace storesim;
using storesim_test::readFile;
using storesim_test::Server;
using storesim_test::split;

namespace {

// A listener that turns a connection away may close it under a client's TLS
// write; that must fail the write, not end the test program.
const bool kBrokenPipesIgnored = (::signal(SIGPIPE, SIG_IGN), true);

// Catalog form body that the running server answers with a full catalog. The tests below show that
// version 2.11 passes while 2.10, or no version at all, gets err:version. The empty productid asks
// for no single product.
const std::string kCatalogBody = "action=catalog&vendorid=calder&version=2.11&qs=2&channel=0&productid=";

// Sends raw bytes on a new plain connection and returns everything received until
// the server closes it.
std::string rawExchange(int port, const std::string& request) {
  // rawExchange reads until recv returns 0 or an error, so it returns only once the server closes.
  // Callers therefore send Connection: close, or a request the server ends on its own, or the call
  // blocks.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  // A short send counts as failure, and nothing is read then, so the result is the empty string.
  // MSG_NOSIGNAL turns a peer reset into an error return here.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    // Replies of any size are gathered 8 KiB at a time; the tests later compare whole status lines
    // and bodies from this buffer.
    char buf[8192];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, n);
  }
  // The descriptor is closed on every path, including a failed connect, so each call costs one
  // socket for its own length only.
  close(fd);
  return out;
}

// Builds a complete form request by hand so that any method can carry a body. The notice request
// is a GET with a form body. Content-Length comes from body.size(): a body of "action=x" gives
// Content-Length: 8.
std::string rawPost(int port, const std::string& target, const std::string& body,
                    const std::string& method = "POST") {
  return rawExchange(port, method + " " + target +
                               " HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
                               "application/x-www-form-urlencoded\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// Returns everything after the first blank line, without undoing chunked framing. For example,
// "HTTP/1.1 200 OK\r\nA: b\r\n\r\nhi" gives "hi". A reply with no blank line, such as the empty
// string from a dropped connection, gives "".
std::string bodyOf(const std::string& rawResponse) {
  size_t p = rawResponse.find("\r\n\r\n");
  return p == std::string::npos ? "" : rawResponse.substr(p + 4);
}

// Fixture that shares one server process across every test of the suite. Only the reset in SetUp
// keeps one test's purchases, scripts, drops and log entries from reaching the next.
class Running : public ::testing::Test {
 protected:
  // Created before the first test of the suite. The Server constructor has already read the ready
  // line when this returns, so ready() below is final.
  static void SetUpTestSuite() { server_ = new Server(); }
  // Shuts the server down through its control port rather than by signal. wait() returns 0 only
  // for a normal exit with status 0, and it clears the pid, so the destructor sends no SIGKILL
  // afterwards.
  static void TearDownTestSuite() {
    // A clean exit also tells that the sanitizers, when built in, found nothing.
    auto res = server_->control().Post("/control/shutdown", "", "text/plain");
    EXPECT_TRUE(res && res->status == 200);
    EXPECT_EQ(server_->wait(), 0);
    delete server_;
    server_ = nullptr;
  }
  // A server that never printed its ready line fails every test here, and the assertion message
  // shows whatever line it did print.
  void SetUp() override {
    ASSERT_TRUE(server_->ready()) << server_->readyLine();
    // The reset restores seed state before each test. Tests that also reset in the middle rely on
    // it bringing back seeded notices, accounts and strict pricing.
    auto res = server_->control().Post("/control/reset", "", "text/plain");
    ASSERT_TRUE(res && res->status == 200);
  }
  // Each call builds a fresh HTTPS client that trusts only this server's CA. A missing reply
  // becomes a marker naming the httplib error, so an equality check fails with a readable value
  // instead of dereferencing a null result.
  static std::string post(const std::string& path, const std::string& body) {
    auto res = server_->https()->Post(path.c_str(), body, "application/x-www-form-urlencoded");
    return res ? res->body : "<no reply: " + httplib::to_string(res.error()) + ">";
  }
  // The query picks which requests the scripted reply matches, such as path, action, listener or
  // times, plus status, type and header. The body becomes the exact reply bytes, NULs included, so
  // it is sent as octet-stream.
  static void script(const std::string& query, const std::string& body) {
    auto res =
        server_->control().Post(("/control/script?" + query).c_str(), body, "application/octet-stream");
    ASSERT_TRUE(res && res->status == 200) << query;
  }
  // The query filters the log, for example ?path=..., ?listener=http or ?refused=1. An empty
  // filter returns the whole log.
  static std::string log(const std::string& query = "") {
    auto res = server_->control().Get(("/control/log" + query).c_str());
    return res ? res->body : "<no log>";
  }
  static Server* server_;
};
// Defined once at namespace scope; it stays null outside a suite's SetUpTestSuite and
// TearDownTestSuite window.
Server* Running::server_ = nullptr;

using StorePost = std::function<std::string(const std::string& path, const std::string& body)>;

// Runs `each` against two storesim processes started one after the other on
// one state directory, as a vendor starting the demo again would.
void AcrossARestart(const std::function<void(int run, const StorePost& post)>& each) {
  // The state directory is made here and handed to Server, so Server does not own it and does not
  // delete it when the first process goes. It is removed only after both runs.
  char tmpl[] = "/tmp/storesim-restart-XXXXXX";
  const std::string state = mkdtemp(tmpl);
  // Run 0 ends by the Server destructor's SIGKILL, not by a shutdown request. Whatever run 1 finds
  // was already on disk before that kill.
  for (int run = 0; run < 2; ++run) {
    Server s(state);
    ASSERT_TRUE(s.ready()) << s.readyLine();
    // The passed function captures this iteration's Server by reference. It is valid only during
    // each(), and each call makes a new HTTPS client for that process.
    each(run, [&](const std::string& path, const std::string& body) {
      auto res = s.https()->Post(path.c_str(), body, "application/x-www-form-urlencoded");
      return res ? res->body : std::string("<no reply>");
    });
  }
  fs::remove_all(state);
}

// ---------------------------------------------------------------------------
// In-process: form decoding and seed data

TEST(FormDecode, Table) {
  // Decoding rules in table form. '+' becomes a blank; %XX takes hex digits of either case; an
  // escape that is cut short or not hex stays literal, as in "100%", "%4" and "%zz".
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a+b", "a b"},
      {"%26%3d%25", "&=%"},
      {"%e9%E9", "\xe9\xe9"},
      {"%00x", std::string("\0x", 2)},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
  };
  // The input is streamed on failure so the failing row can be found without an index.
  for (const Case& c : cases) EXPECT_EQ(formDecode(c.in), c.out) << c.in;
}

TEST(FormParse, PairsAndLookup) {
  // The empty pair between "&&" is ignored. "flag" without '=' is present with an empty value. A
  // repeated key keeps every value in order. The split on the raw '=' happens before decoding, so
  // "e%3Dk=v%26" gives the key "e=k" and the value "v&".
  Form f = Form::parse("action=catalog&&vendorid=cal+der&flag&x=1&x=2&e%3Dk=v%26");
  EXPECT_EQ(f.get("action"), "catalog");
  EXPECT_EQ(f.get("vendorid"), "cal der");
  EXPECT_TRUE(f.has("flag"));
  // A present key with an empty value returns "", not the default, which has() alone cannot show.
  EXPECT_EQ(f.get("flag", "?"), "");
  EXPECT_EQ(f.get("x"), "1");
  // getAll keeps duplicates in body order, while get above returns the first, "1".
  EXPECT_EQ(f.getAll("x"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(f.get("e=k"), "v&");
  EXPECT_FALSE(f.has("missing"));
  EXPECT_EQ(f.get("missing", "dflt"), "dflt");
}

// The second argument of parseProduct is the file name, and each case passes its own name there. A
// product file is key lines, then a blank line, then the description.
TEST(SeedData, ProductFileRejections) {
  const std::string ok = "id: abcd\ntitle: Some Title\nprice: 1.00\n\nText.\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"missing id", "title: T\nprice: 1.00\n\nx\n"},
      {"missing price", "id: abcd\ntitle: T\n\nx\n"},
      {"unknown key", ok.substr(0, ok.find("\n\n")) + "\ncolour: red\n\nx\n"},
      {"duplicate key", "id: abcd\nid: efgh\ntitle: T\nprice: 1.00\n"},
      {"id too long", "id: abcdefghijklmnopq\ntitle: T\nprice: 1.00\n"},
      {"price too long", "id: abcd\ntitle: T\nprice: 1234.50\n"},
      {"cart attribute too long", ok.substr(0, ok.find("\n\n")) + "\ncart-attribute: 012\n"},
      {"title too long", "id: abcd\ntitle: " + std::string(101, 'T') + "\nprice: 1.00\n"},
      {"description too long", "id: abcd\ntitle: T\nprice: 1.00\n\n" + std::string(15001, 'd')},
      {"separator byte", "id: abcd\ntitle: T\x01x\nprice: 1.00\n"},
      {"non-ASCII", "id: abcd\ntitle: Caf\xc3\xa9\nprice: 1.00\n"},
      {"no colon", "id: abcd\njust words\n"},
      {"field11 too long for the product record",
       "id: abcd\ntitle: T\nprice: 1.00\nfield11: " + std::string(12, 'x') + "\n"},
      {"field17 too long for the product record", "id: abcd\ntitle: T\nprice: 1.00\nfield17: xy\n"},
  };
  // One Product is reused for every case. Only the return value and the error text are checked
  // after a rejection, not what was left in p.
  Product p;
  std::string error;
  ASSERT_TRUE(parseProduct(ok, "ok", &p, &error)) << error;
  // A file without a hidden key reads as "No". The description drops its trailing newline:
  // "Text.\n" becomes "Text.".
  EXPECT_EQ(p.fields[kHidden], "No");
  EXPECT_EQ(p.fields[kDescription], "Text.");
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(parseProduct(c.text, c.name, &p, &error)) << c.name;
    // The check is that the error text carries the name it was given as the file name, so a
    // message can be traced to its file.
    EXPECT_NE(error.find(c.name), std::string::npos) << "error names the file: " << error;
  }
}

// Blank lines before and after the description are dropped, a CR before a line feed is removed,
// and the remaining lines are joined with CRLF. Here "One\r\n", "" and "Two" give
// "One\r\n\r\nTwo".
TEST(SeedData, DescriptionLinesAreJoinedWithCrLf) {
  Product p;
  std::string error;
  ASSERT_TRUE(parseProduct("id: abcd\ntitle: T\nprice: 1.00\n\n\nOne\r\n\nTwo\n\n\n", "f", &p, &error));
  EXPECT_EQ(p.fields[kDescription], "One\r\n\r\nTwo");
}

// Loads the shipped data directory and checks that the demo vendor has at least one product for
// each catalog case in the kinds table below.
TEST(SeedData, DemoVendorCoversTheCatalogCases) {
  SeedData data;
  std::string error;
  ASSERT_TRUE(loadSeedData(STORESIM_DATA, &data, &error)) << error;
  ASSERT_EQ(data.vendors.count("calder"), 1u);
  const Vendor& v = data.vendors.at("calder");
  EXPECT_EQ(v.name, "Calder Simulation Studios");
  // The checkout bodies below send this same value as vendorpwd, so the seed data and those tests
  // must change together.
  EXPECT_EQ(v.password, "Rt5kW2pq");
  ASSERT_GE(v.products.size(), 12u);

  // A linear search that returns a pointer into v.products. The pointer stays valid while data
  // lives, which covers this whole test.
  auto find = [&](const std::string& id) -> const Product* {
    for (const Product& p : v.products)
      if (p.id() == id) return &p;
    return nullptr;
  };
  // A bundle-offer field of two '|' parts names a partner product second, as in "15|<id>". Any
  // other shape, or an id not sold, yields nullptr.
  auto offerPartner = [&](const Product& p) {
    auto parts = split(p.fields[kBundleOffer], '|');
    return parts.size() == 2 ? find(parts[1]) : nullptr;
  };
  // Each kind needs at least one product that matches it. One product may satisfy several kinds.
  struct Kind {
    const char* name;
    std::function<bool(const Product&)> is;
  } kinds[] = {
      {"on sale",
       [](const Product& p) {
         // Counts as on sale only when a sale price is present and its number is strictly below
         // the list price. An equal sale price is its own kind on the next entry.
         return !p.fields[kSalePrice].empty() &&
                std::atof(p.fields[kSalePrice].c_str()) < std::atof(p.fields[kPrice].c_str());
       }},
      {"sale price equal to price",
       [](const Product& p) { return p.fields[kSalePrice] == p.fields[kPrice]; }},
      {"bundle", [](const Product& p) { return p.id().rfind("bndl-", 0) == 0; }},
      {"15% partner offer with a visible partner",
       [&](const Product& p) {
         const Product* partner = offerPartner(p);
         // The partner must exist and not be hidden, since the offer is built on it.
         return p.fields[kBundleOffer].rfind("15|", 0) == 0 && partner && partner->fields[kHidden] == "No";
       }},
      {"5% offer", [](const Product& p) { return p.fields[kBundleOffer].rfind("5|", 0) == 0; }},
      {"beta", [](const Product& p) { return p.fields[kPrice] == "beta"; }},
      {"free", [](const Product& p) { return p.fields[kPrice] == "free"; }},
      {"legacy", [](const Product& p) { return p.fields[kPrice] == "legacy"; }},
      {"hidden", [](const Product& p) { return p.fields[kHidden] != "No"; }},
  };
  for (const Kind& k : kinds) {
    EXPECT_TRUE(std::any_of(v.products.begin(), v.products.end(), k.is)) << k.name;
  }

  // Only the first entry of each comma-separated category list is collected. Four distinct first
  // categories are required at the end.
  std::set<std::string> categories;
  for (const Product& p : v.products) {
    EXPECT_EQ(p.fields[kCartAttribute].size(), 2u) << p.id();
    EXPECT_EQ(p.fields[kSupportUrl].rfind("https://", 0), 0u) << p.id();
    EXPECT_FALSE(p.fields[kSummary].empty()) << p.id();
    EXPECT_GT(p.fields[kDescription].size(), 200u) << p.id();
    categories.insert(split(p.fields[kCategories], ',')[0]);
    // A product whose id starts "bndl-" is a bundle. Its offer field must be "<x>|<a>,<b>,...",
    // and every listed component must be a product of the same vendor.
    if (p.id().rfind("bndl-", 0) == 0) {
      auto parts = split(p.fields[kBundleOffer], '|');
      ASSERT_EQ(parts.size(), 2u) << p.id();
      for (const std::string& component : split(parts[1], ','))
        EXPECT_NE(find(component), nullptr) << p.id() << " lists " << component;
    }
    // A picture file is required only for products a buyer can see: not hidden and not priced
    // "legacy".
    bool visibleToBuyers = p.fields[kHidden] == "No" && p.fields[kPrice] != "legacy";
    if (visibleToBuyers) {
      EXPECT_TRUE(
          fs::exists(std::string(STORESIM_DATA) + "/public/vendors/calder/" + p.id() + "/product_main.jpg"))
          << p.id();
    }
  }
  EXPECT_GE(categories.size(), 4u);
}

// A notice file has a "number" line, an optional comment line, a blank line, then text. The reply
// right-aligns the number in 10 columns: "42" gets eight blanks, "0042" keeps its zeros behind
// six, and a 10-digit number fills the field.
TEST(SeedData, NoticeFilesAndReply) {
  struct Case {
    const char* text;
    bool ok;
    std::string reply;
  } cases[] = {
      {"number: 42\n\nLine one\nLine two\n", true, "        42Line one\r\nLine two"},
      {"# comment\nnumber: 0042\n\nX", true, "      0042X"},
      {"number: 1234567890\n\n", true, "1234567890"},
      {"number: 12345678901\n\nX", false, ""},
      {"number: 4a\n\nX", false, ""},
      {"number:\n\nX", false, ""},
      {"number: 1\ntitle: x\n\nX", false, ""},
      {"number: 1\n\n\x01", false, ""},
  };
  // Each case gets a fresh Vendor, so a notice from an earlier row cannot leak into a later reply.
  for (const Case& c : cases) {
    Vendor v;
    std::string error;
    EXPECT_EQ(parseNotice(c.text, "notice.txt", &v, &error), c.ok) << c.text;
    // On success the exact reply is compared. On failure only the file name in the error is
    // checked.
    if (c.ok)
      EXPECT_EQ(noticeReply(v), c.reply) << c.text;
    else
      EXPECT_NE(error.find("notice.txt"), std::string::npos) << c.text;
  }
  // A vendor with no notice answers with nothing at all, not with blanks.
  EXPECT_EQ(noticeReply(Vendor()), "");

  SeedData data;
  std::string error;
  ASSERT_TRUE(loadSeedData(STORESIM_DATA, &data, &error)) << error;
  const Vendor& calder = data.vendors.at("calder");
  // The shipped vendor's notice must pass the same number check that parseNotice applies.
  EXPECT_TRUE(validNoticeNumber(calder.noticeNumber));
  EXPECT_FALSE(calder.noticeText.empty());
}

// Checks that the seeded accounts cover each login reply the client can meet, and that a single
// account holds every kind of purchase record.
TEST(SeedData, DemoAccountsCoverTheLoginCases) {
  SeedData data;
  std::string error;
  ASSERT_TRUE(loadSeedData(STORESIM_DATA, &data, &error)) << error;
  // Returns pointers into the account's own purchases, restricted to the demo vendor, in seed
  // order.
  auto calderPurchases = [](const Account& a) {
    std::vector<const Purchase*> out;
    for (const Purchase& p : a.purchases)
      if (p.vendorId == "calder") out.push_back(&p);
    return out;
  };
  struct Kind {
    const char* name;
    std::function<bool(const Account&)> is;
  } kinds[] = {
      {"owns several products, vouchers apart",
       [&](const Account& a) {
         // A files field of "VOUCHER" marks a gift voucher. At least three real products are
         // needed apart from those.
         auto ps = calderPurchases(a);
         return std::count_if(ps.begin(), ps.end(),
                              [](const Purchase* p) { return p->fields[kPurchaseFiles] != "VOUCHER"; }) >= 3;
       }},
      {"owns nothing with a success reply",
       [&](const Account& a) { return calderPurchases(a).empty() && !a.error2WhenNothingBought; }},
      {"owns nothing with Error: 2",
       [&](const Account& a) { return calderPurchases(a).empty() && a.error2WhenNothingBought; }},
      {"unverified", [](const Account& a) { return a.verified != "1"; }},
      {"e-mail and password that a form body must escape",
       [](const Account& a) {
         // The e-mail needs a '+', and the password needs '+', '%', '&' and '='. Each of these
         // must be percent-encoded in a form body, which the login test checks over the wire.
         return a.email.find('+') != std::string::npos &&
                a.password.find_first_of("+") != std::string::npos &&
                a.password.find('%') != std::string::npos && a.password.find('&') != std::string::npos &&
                a.password.find('=') != std::string::npos;
       }},
  };
  for (const Kind& k : kinds)
    EXPECT_TRUE(std::any_of(data.accounts.begin(), data.accounts.end(), k.is)) << k.name;

  // These purchase kinds must all occur on one account, the one chosen below.
  struct PurchaseKind {
    const char* name;
    std::function<bool(const Purchase&)> is;
  } purchaseKinds[] = {
      {"two or more files",
       [](const Purchase& p) { return p.fields[kPurchaseFiles].find('/') != std::string::npos; }},
      {"single file with a serial number",
       [](const Purchase& p) {
         return p.fields[kPurchaseFiles].find('/') == std::string::npos &&
                p.fields[kPurchaseFiles] != "VOUCHER" && !p.fields[kPurchaseSerial].empty();
       }},
      {"no serial number",
       [](const Purchase& p) {
         return p.fields[kPurchaseFiles] != "VOUCHER" && p.fields[kPurchaseSerial].empty();
       }},
      {"legacy", [](const Purchase& p) { return p.fields[kPurchaseListPrice] == "legacy"; }},
      {"vendor post-processing", [](const Purchase& p) { return p.fields[kPurchasePostProcess] == "1"; }},
      {"voucher", [](const Purchase& p) { return p.fields[kPurchaseFiles] == "VOUCHER"; }},
  };
  // Picks the account with the most demo-vendor purchases. The first account is taken at once, and
  // a later one replaces it only with strictly more, so on a tie the earlier one stays.
  const Account* owner = nullptr;
  for (const Account& a : data.accounts)
    if (!owner || calderPurchases(a).size() > calderPurchases(*owner).size()) owner = &a;
  ASSERT_NE(owner, nullptr);
  for (const PurchaseKind& k : purchaseKinds)
    EXPECT_TRUE(std::any_of(owner->purchases.begin(), owner->purchases.end(), k.is))
        << owner->email << ": " << k.name;
}

// Real vendors are loaded because a purchase block must name a known vendor and a product that
// vendor sells.
TEST(SeedData, AccountFileRejections) {
  SeedData data;
  std::string error;
  ASSERT_TRUE(loadSeedData(STORESIM_DATA, &data, &error)) << error;
  // A valid account head and a valid purchase block. A blank line starts a purchase block after
  // the account lines.
  const std::string account = "email: a@example.com\npassword: Secret123\n";
  const std::string purchase = "\nvendor: calder\nproduct: at4-tundra\nfiles: a.exe\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"needs \"email\"", "password: Secret123\n"},
      {"unknown account key", account + "colour: red\n"},
      {"empty-reply must be", account + "empty-reply: maybe\n"},
      {"without * or |", "email: a@example.com\npassword: Sec*ret123\n"},
      {"printable ASCII", account + "first-name: Jos\xc3\xa9\n"},
      {"needs \"vendor\", \"product\" and \"files\"", account + "\nvendor: calder\nproduct: at4-tundra\n"},
      {"unknown vendor", account + "\nvendor: nobody\nproduct: at4-tundra\nfiles: a.exe\n"},
      {"sells no", account + "\nvendor: calder\nproduct: nothing\nfiles: a.exe\n"},
      {"unknown purchase key", account + purchase + "colour: red\n"},
      {"no account", "# only a comment\n"},
  };
  Account parsed;
  // A valid file with one purchase. Title, cart code and list price come from the vendor's product
  // record, not from the file.
  ASSERT_TRUE(parseAccount(account + purchase + "serial: S-1\n", "ok", data.vendors, &parsed, &error))
      << error;
  ASSERT_EQ(parsed.purchases.size(), 1u);
  const auto& fields = parsed.purchases[0].fields;
  EXPECT_EQ(fields[kPurchaseTitle], "AT-4 Tundra Bush Trainer");
  EXPECT_EQ(fields[kPurchaseCartCode], "01");
  EXPECT_EQ(fields[kPurchaseListPrice], "29.95");
  // Post-processing defaults to "0" and verified defaults to "1" when the file does not set them.
  EXPECT_EQ(fields[kPurchasePostProcess], "0");
  EXPECT_EQ(fields[kPurchaseSerial], "S-1");
  EXPECT_EQ(parsed.verified, "1");
  for (const Case& c : cases) {
    error.clear();
    // The case name is passed as the file name, the same scheme as the product-file test.
    EXPECT_FALSE(parseAccount(c.text, c.name, data.vendors, &parsed, &error)) << c.name;
    EXPECT_NE(error.find(c.name), std::string::npos) << c.name << ": " << error;
  }
}

// Server always passes --state itself, so the first option list repeats it. The second repeats
// --http-port. Each must be refused before the process starts serving.
TEST(CommandLine, AnOptionGivenTwiceIsRefused) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--state", "/tmp/storesim-second-state"},
        std::vector<std::string>{"--http-port", "0", "--http-port", "0"}}) {
    Server server("", options);
    EXPECT_FALSE(server.ready()) << options[0];
    // One that started anyway is stopped by the destructor.
    if (!server.ready()) EXPECT_EQ(server.wait(), 2) << options[0];
  }
  // The second --state path was never created, so the refusal came before any state setup.
  EXPECT_FALSE(fs::exists("/tmp/storesim-second-state"));
}

// ---------------------------------------------------------------------------
// Against a running server

TEST_F(Running, ReadyLineNamesEveryListenerAndTheCa) {
  // Every listener is bound to an ephemeral port, so each one named in the ready line must parse
  // to a positive number.
  for (const char* name : {"https", "http", "files1", "files2", "control"})
    EXPECT_GT(server_->port(name), 0) << name;
  EXPECT_TRUE(fs::path(server_->caDer()).is_absolute());
  // Compared with the canonical state directory, so ca.der sits in the state directory itself even
  // when the given path is spelled another way.
  EXPECT_EQ(fs::path(server_->caDer()).parent_path(), fs::canonical(server_->stateDir()));
  for (const char* f : {"ca.pem", "ca.der", "server.pem", "server.key"})
    EXPECT_TRUE(fs::exists(fs::path(server_->stateDir()) / f)) << f;

  // d2i_X509 advances p through the buffer. The certificate must parse, carry the expected common
  // name and pass X509_check_ca.
  std::string der = readFile(server_->caDer());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* ca = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(ca, nullptr);
  char cn[128] = "";
  X509_NAME_get_text_by_NID(X509_get_subject_name(ca), NID_commonName, cn, sizeof cn);
  EXPECT_STREQ(cn, "Kestrum Test CA");
  EXPECT_EQ(X509_check_ca(ca), 1);
  X509_free(ca);
}

// An empty expected reply means any catalog. Other replies are compared exactly. "encoded values"
// shows that action and version are form-decoded before they are checked.
TEST_F(Running, CatalogRequests) {
  struct Case {
    const char* name;
    std::string body;
    std::string reply;  // exact, or "" for a catalog
  } cases[] = {
      {"agent request", kCatalogBody, ""},
      {"old version", "action=catalog&vendorid=calder&version=2.10&qs=2&channel=0&productid=", "err:version"},
      {"no version", "action=catalog&vendorid=calder", "err:version"},
      {"unknown vendor", "action=catalog&vendorid=nobody&version=2.11&qs=2", "Error:1"},
      {"unknown action", "action=frobnicate&vendorid=calder&version=2.11&qs=2", "Error:1"},
      {"encoded values", "action=%63atalog&vendorid=calder&version=2%2e11", ""},
  };
  for (const Case& c : cases) {
    std::string viaHttps = post("/v7udizaduv1.asp", c.body);
    if (!c.reply.empty()) {
      EXPECT_EQ(viaHttps, c.reply) << c.name;
    } else {
      // A catalog starts with the vendor id and the vendor name, each followed by the \x01 field
      // separator.
      EXPECT_EQ(viaHttps.rfind("calder\x01"
                               "Calder Simulation Studios\x01",
                               0),
                0u)
          << c.name;
    }
  }
}

// Catalog layout: records split on \x02 and fields split on \x01. The first record is vendor id,
// name and product count. With 13 records the header must say "12".
TEST_F(Running, CatalogReplyHasNineteenFieldsWithinTheirWidths) {
  auto res = server_->https()->Post("/v7udizaduv1.asp", kCatalogBody, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
  auto records = split(res->body, '\x02');
  auto header = split(records[0], '\x01');
  ASSERT_EQ(header.size(), 3u);
  EXPECT_EQ(std::to_string(records.size() - 1), header[2]);
  // At least 13 records means at least 12 products, the minimum the seed test requires.
  ASSERT_GE(records.size(), 13u);
  std::set<std::string> ids;
  for (size_t r = 1; r < records.size(); ++r) {
    auto fields = split(records[r], '\x01');
    ASSERT_EQ(fields.size(), 19u) << "record " << r;
    // Each field must be strictly shorter than the smaller of its two width limits, in both the
    // catalog table and the product table.
    for (size_t f = 0; f < fields.size(); ++f)
      EXPECT_LT(fields[f].size(), std::min(kCatalogFieldWidths[f], kProductFieldWidths[f]))
          << "record " << r << " field " << f;
    // insert().second is false for an id seen before, so a repeated product id fails here.
    EXPECT_TRUE(ids.insert(fields[0]).second) << fields[0];
  }
}

// A login reply starts with a summary of five '*' fields. Then come '|' elements, each a '\n'
// followed by 14 '*' fields. An error is a single element with no '|'.
TEST_F(Running, PurchasesRequestIsTheLogin) {
  // Summary fields are first name, company, tax rate and verified flag after "success". The
  // owner's tax is 0.07 and the flag is 1.
  const std::string pilotSummary = "success*Robin*Calder Flight Club*0.07*1";
  auto body = [](const std::string& email, const std::string& password,
                 const std::string& vendor = "calder") {
    // The arguments go into the body as written, so the cases choose which characters arrive
    // escaped and which arrive raw.
    return "action=getpurchases&version=2.11&qs=2&email=" + email + "&password=" + password +
           "&vendorid=" + vendor;
  };
  struct Case {
    const char* name;
    std::string body;
    std::string start;  // the reply begins with this
    size_t records;
  } cases[] = {
      {"owner", body("pilot@example.com", "Tailwind88"), pilotSummary + "|\n", 5},
      {"e-mail letter case ignored", body("Pilot@Example.COM", "Tailwind88"), pilotSummary, 5},
      {"wrong password", body("pilot@example.com", "tailwind88"), "Error:1", 0},
      {"unknown e-mail", body("nobody@example.com", "Tailwind88"), "Error:1", 0},
      {"unknown vendor", body("pilot@example.com", "Tailwind88", "nobody"), "Error:1", 0},
      {"no credentials", "action=getpurchases&vendorid=calder", "Error:1", 0},
      {"owns nothing", body("newcomer@example.com", "Harbour42"), "success*Sam**0.00*1", 0},
      {"Error: 2", body("quiet@example.com", "Meadow77x"), "Error: 2*Jo**0.05*1", 0},
      {"unverified", body("unverified@example.com", "Pending55"), "success*Casey**0.07*0|", 1},
      {"escaped values", body("ann%2Bsims@example.com", "P%2Bss%25w%26rd%3D1"), "success*Ann**0.07*1|", 1},
      {"a raw + is a blank", body("ann+sims@example.com", "P%2Bss%25w%26rd%3D1"), "Error:1", 0},
      {"a raw & ends the value", body("ann%2Bsims@example.com", "P%2Bss%25w&rd%3D1"), "Error:1", 0},
  };
  for (const Case& c : cases) {
    const std::string reply = post("/v7udizaduv1.asp", c.body);
    EXPECT_EQ(reply.rfind(c.start, 0), 0u) << c.name << ": " << reply;
    auto elements = split(reply, '|');
    // An error reply must hold nothing after its text: no summary and no records.
    if (reply.rfind("Error:", 0) == 0) {
      EXPECT_EQ(elements.size(), 1u) << c.name;
      continue;
    }
    EXPECT_EQ(split(elements[0], '*').size(), 5u) << c.name;
    ASSERT_EQ(elements.size() - 1, c.records) << c.name;
    for (size_t i = 1; i < elements.size(); ++i) {
      // Each record starts with a '\n' filler before its 14 fields. substr(1) drops it before the
      // count.
      EXPECT_EQ(elements[i][0], '\n') << c.name << " filler of record " << i;
      EXPECT_EQ(split(elements[i].substr(1), '*').size(), 14u) << c.name << " record " << i;
    }
  }
  // Vouchers come as records of their own; the record order is the seed order.
  auto pilot = split(post("/v7udizaduv1.asp", body("pilot@example.com", "Tailwind88")), '|');
  // Characters 1 to 11 skip the filler and hold the first record's product id with its separator.
  // Record 5's third field is the files field.
  EXPECT_EQ(pilot[1].substr(1, 11), "at4-tundra*");
  EXPECT_EQ(split(pilot[5], '*')[2], "VOUCHER");
}

// Pictures come over plain HTTP. A status of 200 must come with the image's leading bytes. For a
// 404, magic is empty, so the body check always passes.
TEST_F(Running, PicturesAndMissingFiles) {
  struct Case {
    const char* path;
    int status;
    std::string magic;
  } cases[] = {
      {"/vendors/calder/logo_s.png", 200, "\x89PNG"},
      {"/vendors/calder/at4-tundra/product_main.jpg", 200, "\xff\xd8\xff"},
      {"/legacy.jpg", 200, "\xff\xd8\xff"},
      {"/vendors/calder/at7-heron/product_main.jpg", 404, ""},
      {"/vendors/calder/nothing/product_main.jpg", 404, ""},
      {"/vendors/calder/../../vendors/calder/vendor.txt", 404, ""},
      {"/vendors/calder/%2e%2e/%2e%2e/vendors/calder/vendor.txt", 404, ""},
      {"/vendors/calder/", 404, ""},
  };
  // One client serves every case, so the listener must answer several requests in turn.
  httplib::Client http("127.0.0.1", server_->port("http"));
  for (const Case& c : cases) {
    auto res = http.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->body.substr(0, c.magic.size()), c.magic) << c.path;
  }
}

// The file servers answer unknown ids with 404 and do not serve the store's form path.
TEST_F(Running, FileServersAnswerUnknownIdsAndStorePathsWith404) {
  for (const char* name : {"files1", "files2"}) {
    httplib::Client cli("127.0.0.1", server_->port(name));
    auto res = cli.Get("/sendfile.php?id=abc");
    ASSERT_TRUE(res) << name;
    EXPECT_EQ(res->status, 404) << name;
    // The result is dereferenced directly, so a failed connection ends the test here.
    EXPECT_EQ(cli.Get("/v7udizaduv1.asp")->status, 404) << name;
  }
}

// Matching scripts are queued per pattern and used first to last. A times=2 entry answers twice
// before the next entry is used. A request no script matches gets the store's own reply.
TEST_F(Running, ScriptedRepliesAreUsedInOrderForMatchingRequests) {
  std::string withNuls("reply\0with\0nuls", 15);
  script("path=/v7udizaduv1.asp&action=catalog&times=2", withNuls);
  script("path=/v7udizaduv1.asp&action=catalog", "third");
  script("path=/v7udizaduv1.asp&action=getpurchases", "purchases");
  script("path=/v7udizaduv1.asp&listener=http", "only on http");
  const std::string notice = "qs=2&action=qsnotify&vendorid=calder";

  // No script names action=other, so the store answers with its own Error:1.
  EXPECT_EQ(post("/v7udizaduv1.asp", "action=other"), "Error:1");
  EXPECT_EQ(post("/v7udizaduv1.asp", kCatalogBody), withNuls);
  EXPECT_EQ(post("/v7udizaduv1.asp", kCatalogBody), withNuls);
  EXPECT_EQ(post("/v7udizaduv1.asp", kCatalogBody), "third");
  // After two uses of withNuls and one of "third", the catalog scripts are spent and the real
  // catalog returns.
  EXPECT_EQ(post("/v7udizaduv1.asp", kCatalogBody).rfind("calder\x01", 0), 0u);
  EXPECT_EQ(post("/v7udizaduv1.asp", "action=getpurchases&email=a"), "purchases");
  // The listener=http script names no action, so it matches the notice GET. It never matched the
  // HTTPS requests above.
  EXPECT_EQ(bodyOf(rawPost(server_->port("http"), "/v7udizaduv1.asp", notice, "GET")), "only on http");

  // After a reset nothing scripted is left.
  script("path=/v7udizaduv1.asp", "stale");
  // The reset must clear a pending script that was never used, or "stale" would answer the next
  // request.
  ASSERT_EQ(server_->control().Post("/control/reset", "", "text/plain")->status, 200);
  EXPECT_EQ(post("/v7udizaduv1.asp", "action=x"), "Error:1");
}

// The header value is percent-encoded in the control query and arrives decoded: "%20" becomes a
// blank, so the reply carries "Content-Range: bytes 0-3/10".
TEST_F(Running, ScriptedStatusTypeAndHeaders) {
  script(
      "path=/sendfile.php&status=206&type=application/octet-stream"
      "&header=Content-Range:%20bytes%200-3/10",
      "abcd");
  httplib::Client cli("127.0.0.1", server_->port("files2"));
  // Path matching ignores the query string, so "?id=abc" still hits the /sendfile.php script on
  // files2.
  auto res = cli.Get("/sendfile.php?id=abc");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(res->get_header_value("Content-Range"), "bytes 0-3/10");
  EXPECT_EQ(res->body, "abcd");
}

TEST_F(Running, LargeScriptedReplyArrivesWhole) {
  // 24 MiB of zeros, with a marker byte every 4093 bytes equal to i % 251. For example, byte 4093
  // holds 4093 - 16×251 = 77, so a shifted or truncated reply differs.
  std::string big(24u * 1024 * 1024, '\0');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>(i % 251);
  script("path=/v7udizaduv1.asp&action=catalog", big);
  // Plain == inside EXPECT_TRUE keeps a failure from printing both 24 MiB strings.
  EXPECT_TRUE(post("/v7udizaduv1.asp", kCatalogBody) == big);
}

// Bad parameters give 400, a wrong method gives 405, and an unknown control path gives 404. Only
// the first 12 bytes, "HTTP/1.1 " plus the code, are compared.
TEST_F(Running, ControlRejectsBadRequests) {
  struct Case {
    const char* method;
    const char* target;
    int status;
  } cases[] = {
      {"POST", "/control/script", 400},
      {"POST", "/control/script?path=relative", 400},
      {"POST", "/control/script?path=/x&times=0", 400},
      {"POST", "/control/script?path=/x&times=-1", 400},
      {"POST", "/control/script?path=/x&status=99", 400},
      {"POST", "/control/script?path=/x&listener=ftp", 400},
      {"POST", "/control/script?path=/x&header=nocolon", 400},
      {"POST", "/control/drop?path=/x&mode=maybe", 400},
      {"GET", "/control/script?path=/x", 405},
      {"POST", "/control/log", 405},
      {"GET", "/control/nothing", 404},
  };
  for (const Case& c : cases) {
    std::string reply = rawPost(server_->port("control"), c.target, "", c.method);
    // rawPost sends an empty body with Content-Length: 0 and Connection: close, so each refusal
    // comes back on its own connection.
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.target;
  }
  // None of them scripted anything.
  EXPECT_EQ(post("/x", ""), "Not Found\n");
}

// Drops are queued like scripts and matched on path and action. A drop ends a connection instead
// of replying.
TEST_F(Running, DroppedConnections) {
  auto drop = [](const std::string& query, const std::string& body) {
    auto res = server_->control().Post(("/control/drop?" + query).c_str(), body, "text/plain");
    ASSERT_TRUE(res && res->status == 200) << query;
  };
  const std::string notice = "qs=2&action=qsnotify&vendorid=calder";
  // mode=close (the default): nothing at all comes back.
  drop("path=/v7udizaduv1.asp&action=qsnotify", "");
  // With nothing at all returned, rawPost's result is the empty string.
  EXPECT_EQ(rawPost(server_->port("http"), "/v7udizaduv1.asp", notice, "GET"), "");

  // mode=partial: headers announce more bytes than are sent before the close.
  drop("path=/v7udizaduv1.asp&mode=partial&length=100", "0123456789");
  std::string reply = rawPost(server_->port("http"), "/v7udizaduv1.asp", notice, "GET");
  // The headers announce 100 body bytes, but only the 10 scripted bytes arrive before the close.
  EXPECT_NE(reply.find("Content-Length: 100\r\n"), std::string::npos) << reply;
  EXPECT_EQ(bodyOf(reply), "0123456789");

  // Over HTTPS both look like a failed exchange to a client.
  drop("path=/v7udizaduv1.asp&times=2", "");
  drop("path=/v7udizaduv1.asp&mode=partial", "abc");
  // Two mode=close drops plus one partial drop make three failed requests, in that order.
  for (int i = 0; i < 3; ++i) {
    auto res = server_->https()->Post("/v7udizaduv1.asp", kCatalogBody, "application/x-www-form-urlencoded");
    EXPECT_FALSE(res) << "drop " << i;
  }
  // The drops are used up; every request was logged.
  EXPECT_EQ(post("/v7udizaduv1.asp", kCatalogBody).rfind("calder\x01", 0), 0u);
  auto entries = split(log(), '\n');
  // The requests counted here are one closed, one partial, three over HTTPS and the final catalog:
  // 6 REQ lines. A dropped request is still logged.
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const std::string& l) { return l.rfind("REQ ", 0) == 0; }),
            6);
}

TEST_F(Running, LogRecordsRequestsExactly) {
  // 19 bytes: the 17-byte "action=catalog&x=" plus a NUL and a \x01. The explicit length keeps the
  // NUL in the string.
  std::string body("action=catalog&x=\0\x01", 19);
  rawExchange(server_->port("http"),
              "POST /v7udizaduv1.asp?a=1&b=2 HTTP/1.1\r\nHost: localhost\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\nX-Odd-Case:  spaced  \r\n"
              "Content-Length: 19\r\nConnection: close\r\n\r\n" +
                  body);
  // The notices request: a GET that carries a form body.
  std::string notice = "qs=2&action=qsnotify&vendorid=calder";
  // The script answers the notice GET below with a 10-column number and its text.
  script("path=/v7udizaduv1.asp&action=qsnotify", "        42Maintenance on Sunday.");
  std::string reply = rawPost(server_->port("http"), "/v7udizaduv1.asp", notice, "GET");
  EXPECT_EQ(bodyOf(reply), "        42Maintenance on Sunday.");
  httplib::Client files("127.0.0.1", server_->port("files1"));
  // A files1 request with no body. It must appear in the full log after the two form-path entries,
  // with the length 0.
  files.Get("/sendfile.php?id=7");

  // The form post over plain HTTP is refused, and logged with its listener.
  std::string expected =
      "REQ POST /v7udizaduv1.asp a=1&b=2 19 refused 403 on http\n"
      "Host: localhost\n"
      "Content-Type: application/x-www-form-urlencoded\n"
      "X-Odd-Case: spaced\n"
      "Content-Length: 19\n"
      "Connection: close\n"
      "\n" +
      body +
      "\n"
      "REQ GET /v7udizaduv1.asp - 36\n"
      "Host: localhost\n"
      "Content-Type: application/x-www-form-urlencoded\n"
      "Content-Length: 36\n"
      "Connection: close\n"
      "\n" +
      notice + "\n";
  EXPECT_EQ(log("?path=/v7udizaduv1.asp"), expected);
  EXPECT_EQ(log("?listener=http"), expected);
  std::string all = log();
  // The unfiltered log starts with the same two entries, and the files1 entry follows right after
  // them.
  EXPECT_EQ(all.rfind(expected, 0), 0u);
  EXPECT_EQ(all.find("REQ GET /sendfile.php id=7 0\n", expected.size()), expected.size());
  // Filters that match nothing return an empty body, not an error.
  EXPECT_EQ(log("?listener=files2"), "");
  EXPECT_EQ(log("?path=/nothing"), "");
}

// Each malformed head must get its own error status. The last check shows that the server still
// serves normal requests afterwards.
TEST_F(Running, MalformedRequestsAreAnsweredAndTheServerCarriesOn) {
  struct Case {
    const char* name;
    std::string request;
    std::string statusLine;
  } cases[] = {
      {"no version", "GET /\r\n\r\n", "HTTP/1.1 400"},
      {"bad length", "POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", "HTTP/1.1 400"},
      {"huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", "HTTP/1.1 413"},
      {"chunked body",
       "GET /v7udizaduv1.asp HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "7\r\naction=\r\n8\r\nqsnotify\r\n0\r\n\r\n",
       "HTTP/1.1 200"},
  };
  for (const Case& c : cases) {
    std::string reply = rawExchange(server_->port("http"), c.request);
    EXPECT_EQ(reply.substr(0, c.statusLine.size()), c.statusLine) << c.name;
  }
  // Over HTTPS, a catalog without a version is still judged by the store after all the malformed
  // input.
  EXPECT_EQ(post("/v7udizaduv1.asp", "action=catalog&vendorid=calder"), "err:version");
}

// ---------------------------------------------------------------------------
// Process lifetime

TEST(Lifetime, ShutdownRequestAndSignalsExitCleanlyAndKeepTheCertificates) {
  // The state directory belongs to the test, so the certificates written by the first process stay
  // for the two later starts.
  char tmpl[] = "/tmp/storesim-life-XXXXXX";
  std::string state = mkdtemp(tmpl);
  std::string firstDer;
  {
    Server s(state);
    ASSERT_TRUE(s.ready()) << s.readyLine();
    firstDer = readFile(s.caDer());
    auto res = s.control().Post("/control/shutdown", "", "text/plain");
    ASSERT_TRUE(res);
    // The shutdown request is acknowledged with "ok\n" before the process exits with status 0.
    EXPECT_EQ(res->body, "ok\n");
    EXPECT_EQ(s.wait(), 0);
  }
  // SIGTERM and SIGINT must each lead to exit status 0, like the control shutdown.
  for (int sig : {SIGTERM, SIGINT}) {
    Server s(state);
    ASSERT_TRUE(s.ready()) << s.readyLine();
    // The same DER bytes mean the CA is read back from the state directory, not made again on each
    // start.
    EXPECT_EQ(readFile(s.caDer()), firstDer) << "certificates are reused";
    // The result converts to true only when a reply arrived, which proves this process serves
    // HTTPS before the signal.
    EXPECT_TRUE(s.https()->Post("/v7udizaduv1.asp", kCatalogBody, "application/x-www-form-urlencoded"));
    s.signal(sig);
    EXPECT_EQ(s.wait(), 0) << sig;
  }
  fs::remove_all(state);
}

TEST(Lifetime, BadSeedDataStopsTheStart) {
  char tmpl[] = "/tmp/storesim-bad-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  fs::create_directories(dir + "/vendors/v/products");
  // A vendor with one product file that lacks a price, a fault parseProduct refuses.
  std::ofstream(dir + "/vendors/v/vendor.txt") << "id: v\nname: V\n";
  std::ofstream(dir + "/vendors/v/products/a.txt") << "id: a\ntitle: A\n";
  std::string cmd =
      std::string(STORESIM_EXE) + " --state " + dir + "/state --data " + dir + " > /dev/null 2>&1";
  // std::system returns a wait status. Exit code 1 marks bad seed data, while the command-line
  // test expects 2.
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
  fs::remove_all(dir);
}

// The notice is a plain-HTTP GET with a form body. Its reply is the number right-aligned in 10
// columns, then the text.
TEST_F(Running, NoticeAnswersAGetWithAFormBodyAndCanBeChanged) {
  const std::string body = "qs=2&action=qsnotify&vendorid=calder";
  const int http = server_->port("http");
  auto notice = [&](const std::string& b) { return bodyOf(rawPost(http, "/v7udizaduv1.asp", b, "GET")); };
  std::string seeded = notice(body);
  ASSERT_GT(seeded.size(), 10u);
  // The first byte is a blank, so the seeded number has fewer than 10 digits.
  EXPECT_NE(seeded.find_first_not_of(' '), 0u) << "the number is right-aligned";
  // The first 10 bytes hold only blanks and digits: the number field alone.
  EXPECT_EQ(seeded.substr(0, 10).find_first_not_of(" 0123456789"), std::string::npos);
  // An unknown vendor gets an empty notice, not an error status.
  EXPECT_EQ(notice("qs=2&action=qsnotify&vendorid=nobody"), "");

  auto control = [&](const std::string& query, const std::string& text) {
    auto res = server_->control().Post(("/control/notice" + query).c_str(), text, "text/plain");
    return res ? res->status : -1;
  };
  // Setting "0042" keeps its zeros and pads with six blanks in front, as in the seed parser.
  EXPECT_EQ(control("?vendorid=calder&number=0042", "Maintenance on Sunday."), 200);
  EXPECT_EQ(notice(body), "      0042Maintenance on Sunday.");
  // No number and no text clears the notice, so the reply becomes empty.
  EXPECT_EQ(control("?vendorid=calder", ""), 200);
  EXPECT_EQ(notice(body), "");
  EXPECT_EQ(control("?vendorid=calder&number=x1", "X"), 400);
  EXPECT_EQ(control("?vendorid=nobody&number=1", "X"), 404);
  // Notice GETs are logged with "-" for the missing query and their 36-byte body length.
  EXPECT_NE(log("?path=/v7udizaduv1.asp").find("REQ GET /v7udizaduv1.asp - " + std::to_string(body.size())),
            std::string::npos);

  // A reset brings the seeded notice back.
  auto res = server_->control().Post("/control/reset", "", "text/plain");
  ASSERT_TRUE(res && res->status == 200);
  EXPECT_EQ(notice(body), seeded);
}

// ---------------------------------------------------------------------------
// Checkout: purchases by card and by PayPal, the PayPal page and the terms page.

const std::string kVendorParams =
    "&vendor=Calder+Simulation+Studios&vendorid=calder&vendorpwd=Rt5kW2pq&channel=0";
// One record of the product list: id, title, price, coupon, tax, vendor id, vendor
// name, cart code.
const std::string kTessalyRecord =
    "sc-tessalybay|Tessaly+Bay+Airfields+%26+Fjords|19.95||1.40|calder|Calder+Simulation+Studios|02*";
const std::string kPilotLogin = "&email=pilot@example.com&password=Tailwind88";

// Defaults buy one scenery product with tax: 19.95 + 1.40 = 21.35. The total must carry the "$",
// as the "total without $" case below shows.
std::string purchaseBody(const std::string& payment, const std::string& total = "$21.35",
                         const std::string& list = kTessalyRecord, const std::string& login = kPilotLogin) {
  return "action=purchase" + kVendorParams + "&version=2.11&qs=2" + login + "&productlist=" + list + payment +
         "&gift=no&taxrate=0.07&total=" + total;
}

// Only the name and the number vary. The expiry and the security code are fixed in every card
// body.
std::string card(const std::string& number, const std::string& name = "Robin+Pilot") {
  return "&cname=" + name + "&cardnum=" + number + "&expdate=0530&ccv=123";
}

class Checkout : public Running {
 protected:
  // Reads the owner's purchases and looks for a record of this product. An empty files argument
  // matches any non-voucher record; otherwise the files field must match exactly, for example
  // "VOUCHER".
  static bool owns(const std::string& productId, const std::string& files = "") {
    const std::string reply =
        post("/v7udizaduv1.asp", "action=getpurchases&version=2.11&qs=2" + kPilotLogin + "&vendorid=calder");
    for (const std::string& element : split(reply, '|')) {
      // Skips each record's leading '\n'. min() keeps substr in range for an empty element. The
      // summary element has five fields, so it never meets the 14-field test.
      auto fields = split(element.substr(std::min<size_t>(1, element.size())), '*');
      if (fields.size() == 14 && fields[0] == productId &&
          (files.empty() ? fields[2] != "VOUCHER" : fields[2] == files))
        return true;
    }
    return false;
  }
};

// The card number alone picks the outcome, and an unknown number is declined. The rows run in
// order, so after "approved" the product is owned and the repeat is refused.
TEST_F(Checkout, CardNumbersDecideTheOutcome) {
  struct Case {
    const char* name;
    std::string body;
    std::string reply;
    bool bought;
  } cases[] = {
      {"declined", purchaseBody(card("4000000000000002")),
       "Declined: The card issuer declined the transaction.", false},
      {"any other number", purchaseBody(card("5555555555554444")),
       "Declined: The card issuer declined the transaction.", false},
      {"processor error", purchaseBody(card("4000000000000119")),
       "Error: The card processor is not available.", false},
      {"no serial numbers", purchaseBody(card("4000000000000127")), "no_serial", false},
      {"short name", purchaseBody(card("4111111111111111", "Al")), "Error: The card details are incomplete.",
       false},
      {"total without $", purchaseBody(card("4111111111111111"), "21.35"),
       "Error: The total 21.35 does not match the order (21.35).", false},
      {"total not the sum", purchaseBody(card("4111111111111111"), "$19.95"),
       "Error: The total $19.95 does not match the order (21.35).", false},
      {"unknown product",
       purchaseBody(card("4111111111111111"), "$21.35", "nothing|X|19.95||1.40|calder|Calder|02*"),
       "Error: Product nothing is not sold here.", false},
      {"record of seven fields",
       purchaseBody(card("4111111111111111"), "$21.35", "sc-tessalybay|X|19.95||1.40|calder*"),
       "Error: The product list is malformed.", false},
      {"wrong password",
       purchaseBody(card("4111111111111111"), "$21.35", kTessalyRecord,
                    "&email=pilot@example.com&password=wrong1234"),
       "Error: Invalid Kestrum account email or password.", false},
      {"approved", purchaseBody(card("4111111111111111")), "approved|A12345", true},
      {"the same again", purchaseBody(card("4111111111111111")),
       "Error: Product sc-tessalybay is already in your library.", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(post("/cgi-bin/k7process1.asp", c.body), c.reply) << c.name;
    EXPECT_EQ(owns("sc-tessalybay"), c.bought) << c.name;
  }
  // A store that trusts the client sells it again, and adds no second record.
  ASSERT_EQ(server_->control().Post("/control/pricing?trust=1", "", "text/plain")->status, 200);
  // With trust on, the same product sells again and the order number goes up by one.
  EXPECT_EQ(post("/cgi-bin/k7process1.asp", purchaseBody(card("4111111111111111"))), "approved|A12346");
  const std::string reply =
      post("/v7udizaduv1.asp", "action=getpurchases&version=2.11&qs=2" + kPilotLogin + "&vendorid=calder");
  // Seven elements: the summary, the owner's five seeded records and one record for the first
  // sale. The trusted resale added no record.
  EXPECT_EQ(split(reply, '|').size(), 7u);
  // The first sale's order number appears as a field of its purchase record.
  EXPECT_NE(reply.find("*CLD-A12345*"), std::string::npos);

  // A reset forgets what was bought.
  auto res = server_->control().Post("/control/reset", "", "text/plain");
  ASSERT_TRUE(res && res->status == 200);
  EXPECT_FALSE(owns("sc-tessalybay"));
}

// A strict store prices every line from its own catalog, bundles, offers and
// coupons, and sells nothing twice; its control switch makes it take the
// client's word instead.
TEST_F(Checkout, TheStorePricesEveryLineItself) {
  const std::string newcomer = "&email=newcomer@example.com&password=Harbour42";
  // One product-list record with a title placeholder, a 0.00 tax and the given reference in the
  // coupon field. The reference names a coupon, a bundle or a partner product.
  auto line = [](const std::string& id, const std::string& price, const std::string& reference = "") {
    return id + "|Title|" + price + "|" + reference + "|0.00|calder|Calder|01*";
  };
  struct Case {
    const char* name;
    std::string list;
    std::string total;
    std::string login;
    bool gift;
    std::string reply;  // empty: approved
  } cases[] = {
      {"its own price", line("sc-tessalybay", "19.95"), "$19.95", kPilotLogin, false, ""},
      {"a lower price", line("sc-tessalybay", "9.95"), "$9.95", kPilotLogin, false,
       "Error: The price 9.95 of sc-tessalybay is not the store's price (19.95)."},
      {"a higher price", line("sc-tessalybay", "29.95"), "$29.95", kPilotLogin, false,
       "Error: The price 29.95 of sc-tessalybay is not the store's price (19.95)."},
      {"a negative line", line("sc-tessalybay", "-5.00"), "$-5.00", kPilotLogin, false,
       "Error: The price of sc-tessalybay is negative."},
      {"a price without cents", line("sc-tessalybay", "19.9"), "$19.90", kPilotLogin, false,
       "Error: The price of sc-tessalybay is not a price."},
      {"inf", line("sc-tessalybay", "inf"), "$0.00", kPilotLogin, false,
       "Error: The price of sc-tessalybay is not a price."},
      {"the sale price", line("at4-tundra", "22.95"), "$22.95", newcomer, false, ""},
      {"the list price on sale", line("at4-tundra", "29.95"), "$29.95", newcomer, false,
       "Error: The price 29.95 of at4-tundra is not the store's price (22.95)."},
      {"owned", line("at4-tundra", "22.95"), "$22.95", kPilotLogin, false,
       "Error: Product at4-tundra is already in your library."},
      {"owned, as a gift", line("at4-tundra", "22.95"), "$22.95", kPilotLogin, true, ""},
      {"not for sale", line("sc-riverton-v1", "0.00"), "$0.00", newcomer, false,
       "Error: Product sc-riverton-v1 is not for sale."},
      {"the empty order", "", "$0.00", kPilotLogin, false, "Error: The order is empty."},
      {"a negative total", line("sc-tessalybay", "19.95"), "$-19.95", kPilotLogin, false,
       "Error: The total $-19.95 is negative."},
      // A bundle's component never costs more than alone: the AT-4 is on sale.
      {"a bundle",
       line("at4-tundra", "22.95", "bndl-bushpack") + line("sc-tessalybay", "15.96", "bndl-bushpack"),
       "$38.91", newcomer, false, ""},
      {"a bundle above the sale price", line("at4-tundra", "23.96", "bndl-bushpack"), "$23.96", newcomer,
       false, "Error: The price 23.96 of at4-tundra is not the store's price (22.95)."},
      {"a bundle that does not hold it", line("lr-harbour", "19.96", "bndl-bushpack"), "$19.96", newcomer,
       false, "Error: The price 19.96 of lr-harbour is not the store's price (24.95)."},
      {"a partner offer", line("at4-tundra", "22.95", "sc-tessalybay") + line("sc-tessalybay", "16.96"),
       "$39.91", newcomer, false, ""},
      {"a partner offer without its product", line("sc-tessalybay", "16.96"), "$16.96", newcomer, false,
       "Error: The price 16.96 of sc-tessalybay is not the store's price (19.95)."},
      {"a coupon", line("sc-tessalybay", "9.95", "WELCOME"), "$9.95", newcomer, false, ""},
      {"a coupon for another product", line("sc-tessalybay", "18.36", "TUNDRA20"), "$18.36", newcomer, false,
       "Error: The price 18.36 of sc-tessalybay is not the store's price (19.95)."},
      {"an upgrade for its owner", line("sc-riverton-2026", "14.95", "RIVERTON-UPGRADE"), "$14.95",
       kPilotLogin, false, ""},
      {"an upgrade for another account", line("sc-riverton-2026", "14.95", "RIVERTON-UPGRADE"), "$14.95",
       newcomer, false, "Error: The price 14.95 of sc-riverton-2026 is not the store's price (29.95)."},
  };
  for (const Case& c : cases) {
    // Each row starts from seed state, so an earlier approved purchase cannot make a later row an
    // "already owned" refusal.
    ASSERT_EQ(server_->control().Post("/control/reset", "", "text/plain")->status, 200);
    std::string body = purchaseBody(card("4111111111111111"), c.total, c.list, c.login);
    // "&gift=no" is 8 characters, replaced by "&gift=yes". A gift buys a voucher, so an owned
    // product may be bought again.
    if (c.gift) body.replace(body.find("&gift=no"), 8, "&gift=yes");
    EXPECT_EQ(post("/cgi-bin/k7process1.asp", body), c.reply.empty() ? "approved|A12345" : c.reply) << c.name;
    // A PayPal session is opened only for an order the store takes.
    const std::string setexp = "mode=setexp" + kVendorParams + "&version=2.11&qs=2" + c.login +
                               "&productlist=" + c.list + "&curtype=USD&total=" + c.total;
    // Opening a payment session uses the same pricing, so every refused non-gift order gets the
    // same error from /k7paypal1.asp.
    if (!c.reply.empty() && !c.gift) EXPECT_EQ(post("/k7paypal1.asp", setexp), c.reply) << c.name;
  }

  // Trusting, it takes the client's price and sells what is owned again.
  ASSERT_EQ(server_->control().Post("/control/reset", "", "text/plain")->status, 200);
  ASSERT_EQ(server_->control().Post("/control/pricing?trust=1", "", "text/plain")->status, 200);
  EXPECT_EQ(post("/cgi-bin/k7process1.asp",
                 purchaseBody(card("4111111111111111"), "$9.95", line("sc-tessalybay", "9.95"))),
            "approved|A12345");
  EXPECT_EQ(post("/cgi-bin/k7process1.asp",
                 purchaseBody(card("4111111111111111"), "$22.95", line("at4-tundra", "22.95"))),
            "approved|A12346");
  // Only the values the control path knows are taken; "maybe" is refused with 400.
  EXPECT_EQ(server_->control().Post("/control/pricing?trust=maybe", "", "text/plain")->status, 400);
  // A reset makes it strict again.
  ASSERT_EQ(server_->control().Post("/control/reset", "", "text/plain")->status, 200);
  // After the reset the client's lower price is refused again with the store's 19.95.
  EXPECT_EQ(post("/cgi-bin/k7process1.asp",
                 purchaseBody(card("4111111111111111"), "$9.95", line("sc-tessalybay", "9.95"))),
            "Error: The price 9.95 of sc-tessalybay is not the store's price (19.95).");
}

TEST_F(Checkout, AGiftBuysVouchersAndTheDropCardChargesWithoutAReply) {
  std::string gift = purchaseBody(card("4111111111111111"));
  // Turns the default order into a gift: the buyer gets a voucher record, not the product.
  gift.replace(gift.find("&gift=no"), 8, "&gift=yes");
  EXPECT_EQ(post("/cgi-bin/k7process1.asp", gift), "approved|A12345");
  EXPECT_TRUE(owns("sc-tessalybay", "VOUCHER"));
  EXPECT_FALSE(owns("sc-tessalybay"));

  // The drop card: charged, and the connection closes without a reply.
  EXPECT_FALSE(server_->https()->Post("/cgi-bin/k7process1.asp", purchaseBody(card("4000000000000259")),
                                      "application/x-www-form-urlencoded"));
  EXPECT_TRUE(owns("sc-tessalybay"));
}

// A session must be opened with the right total and currency, approved on its page, then used to
// pay once.
TEST_F(Checkout, PayPalSessionIsApprovedOnItsPageAndPaysOnce) {
  const std::string setexp = "mode=setexp" + kVendorParams + "&version=2.11&qs=2" + kPilotLogin +
                             "&productlist=" + kTessalyRecord + "&curtype=USD&total=$21.35";
  std::string wrongTotal = setexp;
  wrongTotal.replace(wrongTotal.find("$21.35"), 6, "$1.00");
  EXPECT_EQ(post("/k7paypal1.asp", wrongTotal), "Error: The total $1.00 does not match the order (21.35).");
  std::string wrongCurrency = setexp;
  wrongCurrency.replace(wrongCurrency.find("USD"), 3, "EUR");
  EXPECT_EQ(post("/k7paypal1.asp", wrongCurrency), "Error: Only USD is accepted.");

  const std::string reply = post("/k7paypal1.asp", setexp);
  // A 19-byte reply: "ok|" plus a 16-character session token.
  ASSERT_EQ(reply.size(), 19u) << reply;
  ASSERT_EQ(reply.substr(0, 3), "ok|");
  const std::string token = reply.substr(3);
  // The token goes in the card-number field with paypal=yes; no card details are sent.
  const std::string pay = purchaseBody("&paypal=yes&cardnum=" + token);
  EXPECT_EQ(post("/cgi-bin/k7process1.asp", pay), "Error: The PayPal payment has not been approved.");

  auto page = server_->https()->Get(("/k7paypal1.asp?session=" + token).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  EXPECT_NE(page->body.find("total $21.35"), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("<button type=\"submit\">Approve</button>"), std::string::npos);
  // The page carries the token as a hidden form field, so its Approve button posts the session
  // back.
  EXPECT_NE(page->body.find("name=\"session\" value=\"" + token + "\""), std::string::npos);
  EXPECT_EQ(server_->https()->Get("/k7paypal1.asp?session=NOSUCHSESSION000")->status, 404);

  auto approve = server_->https()->Post("/k7paypal1.asp", "action=approve&session=" + token,
                                        "application/x-www-form-urlencoded");
  ASSERT_TRUE(approve);
  EXPECT_NE(approve->body.find("approved"), std::string::npos);
  // A wrong total after approval is refused, and the session is not used up, since the correct
  // payment two lines down still succeeds.
  EXPECT_EQ(post("/cgi-bin/k7process1.asp", purchaseBody("&paypal=yes&cardnum=" + token, "$20.00")),
            "Error: The total $20.00 does not match the order (21.35).");
  EXPECT_EQ(post("/cgi-bin/k7process1.asp", pay), "approved|A12345");
  EXPECT_TRUE(owns("sc-tessalybay"));
  // A paid session is gone, so a second payment with it is refused.
  EXPECT_EQ(post("/cgi-bin/k7process1.asp", pay), "Error: Unknown PayPal session.");
}

// Static HTML pages on the HTTPS listener; an unknown page name gives 404.
TEST_F(Checkout, TermsAndLostPasswordPages) {
  auto tos = server_->https()->Get("/view.asp?page=tos");
  ASSERT_TRUE(tos);
  EXPECT_EQ(tos->status, 200);
  EXPECT_EQ(tos->get_header_value("Content-Type"), "text/html");
  EXPECT_NE(tos->body.find("<h1>Kestrum Terms of Service</h1>"), std::string::npos);
  EXPECT_EQ(server_->https()->Get("/view.asp?page=other")->status, 404);
  auto lost = server_->https()->Get("/lostpwd.asp");
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->status, 200);
  EXPECT_NE(lost->body.find("resets no passwords"), std::string::npos);
}

TEST(Lifetime, PurchasesOutliveARestartAndOrderNumbersGoOn) {
  // Run 0 buys the scenery and gets A12345. Run 1 finds that order number in the owner's records
  // and buys the tugs at 24.95 + 1.75 = 26.70, getting A12346, so the order counter survives the
  // restart.
  const std::string login = "action=getpurchases&version=2.11&qs=2" + kPilotLogin + "&vendorid=calder";
  AcrossARestart([&](int run, const StorePost& post) {
    if (run == 1) EXPECT_NE(post("/v7udizaduv1.asp", login).find("*CLD-A12345*"), std::string::npos);
    // Bought in the first run, the scenery is owned in the second: the
    // second buys the tugs.
    const std::string harbour =
        "lr-harbour|Lindqvist+Harbour+Tugs+Vol.+1|24.95||1.75|calder|Calder+Simulation+Studios|03*";
    EXPECT_EQ(
        post("/cgi-bin/k7process1.asp", run == 0 ? purchaseBody(card("4111111111111111"))
                                                 : purchaseBody(card("4111111111111111"), "$26.70", harbour)),
        run == 0 ? "approved|A12345" : "approved|A12346");
  });
}

// ---------------------------------------------------------------------------
// Where the store answers: form actions over HTTPS POST only, the notice and
// pictures over plain HTTP GET only, product files by GET on the file servers.

TEST_F(Running, RequestsAreAnsweredOnlyWhereTheStoreWould) {
  // Each case is a request sent where or how the store does not answer. Its status, Allow header
  // and refused log entry are checked.
  const std::string login =
      "action=getpurchases&version=2.11&qs=2&email=pilot@example.com&password=Tailwind88"
      "&vendorid=calder";
  const std::string notice = "qs=2&action=qsnotify&vendorid=calder";
  struct Case {
    const char* name;
    const char* listener;
    const char* method;
    std::string target;
    std::string body;
    int status;
    const char* allow;  // the Allow header of a 405
  } cases[] = {
      {"login over plain HTTP", "http", "POST", "/v7udizaduv1.asp", login, 403, ""},
      {"login as a GET", "https", "GET", "/v7udizaduv1.asp", login, 405, "POST"},
      {"catalog over plain HTTP", "http", "GET", "/v7udizaduv1.asp", kCatalogBody, 403, ""},
      {"catalog in the query", "http", "GET", "/v7udizaduv1.asp?" + kCatalogBody, "", 403, ""},
      {"unknown action over plain HTTP", "http", "POST", "/v7udizaduv1.asp", "action=x", 403, ""},
      {"notice over HTTPS", "https", "GET", "/v7udizaduv1.asp", notice, 403, ""},
      {"notice as a POST", "http", "POST", "/v7udizaduv1.asp", notice, 405, "GET"},
      {"picture over HTTPS", "https", "GET", "/vendors/calder/logo_s.png", "", 403, ""},
      {"picture as a HEAD", "http", "HEAD", "/legacy.jpg", "", 405, "GET"},
      {"product file as a POST", "files1", "POST", "/sendfile.php?id=1", "", 405, "GET"},
  };
  for (const Case& c : cases) {
    // A script stands in for the store's answer, so it is not used where the store
    // would not answer either.
    script("path=" + c.target.substr(0, c.target.find('?')), "scripted");
    httplib::Headers headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    httplib::Request req;
    req.method = c.method;
    req.path = c.target;
    req.body = c.body;
    req.headers = headers;
    // httplib's send() takes any method and a body, which this test needs for a GET or HEAD with a
    // form body.
    auto res = std::string(c.listener) == "https"
                   ? server_->https()->send(req)
                   : httplib::Client("127.0.0.1", server_->port(c.listener)).send(req);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    EXPECT_NE(res->body, "scripted") << c.name;
    // The Allow header is absent, and so reads as "", on a 403. On a 405 it names the one method
    // the target takes.
    EXPECT_EQ(res->get_header_value("Allow"), c.allow) << c.name;

    std::string refused = log("?refused=1");
    // The reset at the end of each row empties the log, so the refused log starts with this row's
    // REQ line.
    EXPECT_EQ(refused.rfind("REQ " + std::string(c.method) + " ", 0), 0u) << c.name << refused;
    EXPECT_NE(refused.find(" refused " + std::to_string(c.status) + " on " + c.listener + "\n"),
              std::string::npos)
        << c.name << ": " << refused;
    // Clears this row's script and log so the next row starts alone.
    ASSERT_EQ(server_->control().Post("/control/reset", "", "text/plain")->status, 200);
  }
  // A posted form is read from the body only: the login in the address is no login.
  EXPECT_EQ(post("/v7udizaduv1.asp?" + login, ""), "Error:1");
  // Even with an action in the body, credentials in the address are not read.
  EXPECT_EQ(post("/v7udizaduv1.asp?" + login, "action=getpurchases"), "Error:1");
  // Where the store answers, the same requests are not refused.
  EXPECT_EQ(post("/v7udizaduv1.asp", login).rfind("success*", 0), 0u);
  EXPECT_GT(bodyOf(rawPost(server_->port("http"), "/v7udizaduv1.asp", notice, "GET")).size(), 10u);
  EXPECT_EQ(httplib::Client("127.0.0.1", server_->port("http")).Get("/legacy.jpg")->status, 200);
  // The last reset and the allowed requests above leave no refused entries.
  EXPECT_EQ(log("?refused=1"), "");
}

// ---------------------------------------------------------------------------
// Clients that misbehave: the server stays up, and each one costs it a bounded
// amount of memory, threads and time.

int connectTo(int port) {
  // SOCK_CLOEXEC keeps these test sockets out of any server process spawned while they are open.
  // Returns -1 when the connect fails.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends `request`, then one byte of `trickle` every 50 ms; true when the server
// ends the connection within `limit` (its reply, if any, in *reply).
bool endedWithin(int port, const std::string& request, const std::string& trickle,
                 std::chrono::milliseconds limit, std::string* reply = nullptr) {
  int fd = connectTo(port);
  if (fd < 0) return false;
  // The request is sent once before the loop. An empty request leaves the client silent until the
  // trickle starts.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const auto end = std::chrono::steady_clock::now() + limit;
  size_t sent = 0;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Waits up to 50 ms for data. recv returning 0 or an error means the server ended the
    // connection.
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0 && reply) reply->append(buf, n);
      ended = n <= 0;
    } else if (!trickle.empty()) {
      // When nothing came within 50 ms, the next byte of trickle is sent, wrapping round its
      // length. A failed send counts as the server having ended it. In 3 s that is at most about
      // 60 bytes.
      ended = send(fd, &trickle[sent++ % trickle.size()], 1, MSG_NOSIGNAL) < 0;
    }
  }
  close(fd);
  return ended;
}

// Two servers shared by the suite: one capped at 4 connections with a 3,000,000-byte log, and one
// with a 300 ms request deadline.
class Abuse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    limited_ = new Server("", {"--max-connections", "4", "--log-limit-bytes", "3000000"});
    hurried_ = new Server("", {"--request-deadline-ms", "300"});
  }
  static void TearDownTestSuite() {
    for (Server* s : {limited_, hurried_}) {
      auto res = s->control().Post("/control/shutdown", "", "text/plain");
      EXPECT_TRUE(res && res->status == 200);
      EXPECT_EQ(s->wait(), 0);
      delete s;
    }
  }
  void SetUp() override {
    ASSERT_TRUE(limited_->ready()) << limited_->readyLine();
    ASSERT_TRUE(hurried_->ready()) << hurried_->readyLine();
    // Only the limited server is reset, because only its log is read by these tests.
    ASSERT_EQ(limited_->control().Post("/control/reset", "", "text/plain")->status, 200);
  }
  // True when the server still answers a form action at once.
  static bool answers(const Server& s) {
    // A catalog reply over HTTPS; any other reply, or none, counts as not answering.
    auto res = s.https()->Post("/v7udizaduv1.asp", kCatalogBody, "application/x-www-form-urlencoded");
    return res && res->body.rfind("calder\x01", 0) == 0;
  }
  static Server* limited_;
  static Server* hurried_;
};
Server* Abuse::limited_ = nullptr;
Server* Abuse::hurried_ = nullptr;

TEST_F(Abuse, BodiesAreCappedAtOneMebibyte) {
  // 1 MiB is 1048576 bytes. A body above it is refused with 413, and a body of exactly that size
  // is taken.
  const size_t cap = 1u << 20;
  const int http = limited_->port("http");
  auto head = [](const std::string& framing) {
    return "POST /anything HTTP/1.1\r\nHost: localhost\r\n" + framing + "\r\n";
  };
  struct Case {
    const char* name;
    std::string request;
    const char* statusLine;
  } cases[] = {
      {"announced 100 MB", head("Content-Length: 104857600\r\n") + std::string(4096, 'x'), "HTTP/1.1 413"},
      {"announced one byte too many", head("Content-Length: " + std::to_string(cap + 1) + "\r\n"),
       "HTTP/1.1 413"},
      {"chunks adding up to too many",
       head("Transfer-Encoding: chunked\r\n") + "80000\r\n" + std::string(cap / 2, 'c') + "\r\n80000\r\n" +
           std::string(cap / 2, 'c') + "\r\n1\r\n",
       "HTTP/1.1 413"},
      {"exactly the cap",
       head("Content-Length: " + std::to_string(cap) + "\r\nConnection: close\r\n") + std::string(cap, 'b'),
       "HTTP/1.1 404"},
  };
  for (const Case& c : cases) {
    std::string reply = rawExchange(http, c.request);
    EXPECT_EQ(reply.substr(0, 12), c.statusLine) << c.name;
  }
  // The body at the cap is logged whole.
  auto res = limited_->control().Get("/control/log?path=/anything");
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("REQ POST /anything - " + std::to_string(cap) + "\n"), std::string::npos);
  // The whole 1 MiB body is in the log, not cut short.
  EXPECT_NE(res->body.find(std::string(cap, 'b')), std::string::npos);
  EXPECT_TRUE(answers(*limited_));
}

TEST_F(Abuse, LogKeepsTheNewestRequestsWithinItsLimit) {
  const int http = limited_->port("http");
  // Five bodies of 1,000,000 bytes. Each log entry with its header lines is a little over 1 MB, so
  // at most two fit in 3,000,000 bytes and three are dropped.
  std::string body(1000000, 'a');
  for (char tag : {'1', '2', '3', '4', '5'}) {
    // The first byte tags each body, so the kept entries can be told apart and ordered.
    body[0] = tag;
    rawPost(http, "/big", body);
  }
  auto res = limited_->control().Get("/control/log");
  ASSERT_TRUE(res);
  EXPECT_LE(res->body.size(), 3000000u);
  EXPECT_EQ(res->get_header_value("X-Log-Dropped"), "3");
  // The two newest, whole and in order.
  size_t fourth = res->body.find("\n4" + std::string(999999, 'a') + "\n");
  size_t fifth = res->body.find("\n5" + std::string(999999, 'a') + "\n");
  EXPECT_NE(fourth, std::string::npos);
  EXPECT_NE(fifth, std::string::npos);
  EXPECT_LT(fourth, fifth);
  // A reset empties it.
  ASSERT_EQ(limited_->control().Post("/control/reset", "", "text/plain")->status, 200);
  // The reset also zeroes the dropped count.
  EXPECT_EQ(limited_->control().Get("/control/log")->get_header_value("X-Log-Dropped"), "0");
}

TEST_F(Abuse, ConnectionsBeyondTheCapAreTurnedAway) {
  for (const char* name : {"http", "https"}) {
    const int port = limited_->port(name);
    std::vector<int> idle;
    // Four idle connections fill the 4-connection cap on this listener.
    for (int i = 0; i < 4; ++i) idle.push_back(connectTo(port));
    // Let the server take all four before the fifth arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string reply;
    // The fifth connection sends nothing. It must be closed by the server within 3 s, and its
    // bytes are kept in reply.
    EXPECT_TRUE(endedWithin(port, "", "", std::chrono::seconds(3), &reply)) << name;
    if (std::string(name) == "http")
      EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 503") << reply;
    else
      EXPECT_EQ(reply, "") << "closed without a handshake";
    for (int fd : idle) close(fd);
  }
  // Once the idle connections are gone, the listeners serve again.
  bool served = false;
  // Retries for up to 40 × 50 ms = 2 s while the server notices the closed connections.
  for (int i = 0; i < 40 && !served; ++i) {
    served = answers(*limited_);
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(served);
}

TEST_F(Abuse, SlowClientsAreCutAtTheDeadline) {
  const std::string form = "qs=2&action=qsnotify&vendorid=calder";
  struct Case {
    const char* name;
    const char* listener;
    std::string request;
    std::string trickle;
  } cases[] = {
      {"silent after connecting", "http", "", ""},
      {"silent in the TLS handshake", "https", "", ""},
      {"head sent one byte at a time", "http", "", "GET /v7udizaduv1.asp HTTP/1.1\r\nX-Pad: "},
      {"body sent one byte at a time", "http",
       "GET /v7udizaduv1.asp HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", form},
      {"chunk sizes sent one byte at a time", "http",
       "GET /v7udizaduv1.asp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n"},
  };
  // Each case must be ended by the server, whatever stage of the request the client stalls in.
  for (const Case& c : cases) {
    // The deadline is 300 ms; three seconds would be ten of them.
    EXPECT_TRUE(endedWithin(hurried_->port(c.listener), c.request, c.trickle, std::chrono::seconds(3)))
        << c.name;
  }
  // Cutting slow clients must leave the hurried server answering normal requests.
  EXPECT_TRUE(answers(*hurried_));
}

// The process's address space, from /proc; 0 when unknown.
size_t virtualBytes(pid_t pid) {
  // VmSize is given in kB: a line "VmSize:  123456 kB" gives 123456 × 1024 = 126418944. strtoull
  // skips the blanks after the colon.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  return 0;
}

TEST(ListenerFaults, NoThreadForAConnectionTurnsItAway) {
  // A high connection cap, so the limit reached here is threads, not connections.
  Server s("", {"--max-connections", "1000"});
  ASSERT_TRUE(s.ready()) << s.readyLine();
  // Room for two more thread stacks at the most, so connections soon find no thread.
  const size_t now = virtualBytes(s.pid());
  ASSERT_GT(now, 0u);
  rlimit unlimited{}, limit{};
  ASSERT_EQ(prlimit(s.pid(), RLIMIT_AS, nullptr, &unlimited), 0) << std::strerror(errno);
  limit = unlimited;
  // 20u << 20 is 20971520 bytes of address space above the current size.
  limit.rlim_cur = now + (20u << 20);
  ASSERT_EQ(prlimit(s.pid(), RLIMIT_AS, &limit, nullptr), 0) << std::strerror(errno);

  const int http = s.port("http");
  std::vector<int> idle;
  int turnedAway = 0;
  // Stops at the first turned-away connection, which caps turnedAway at 1.
  for (int i = 0; i < 12 && !turnedAway; ++i) {
    int fd = connectTo(http);
    pollfd p{fd, POLLIN, 0};
    // A served connection sends nothing until a request arrives, so data within 200 ms can only be
    // the 503 refusal.
    if (poll(&p, 1, 200) == 1) {
      char buf[256] = "";
      recv(fd, buf, sizeof buf - 1, 0);
      EXPECT_EQ(std::string(buf).substr(0, 12), "HTTP/1.1 503") << buf;
      ++turnedAway;
    }
    // Every connection is kept open, the refused one too, until after the loop.
    idle.push_back(fd);  // a served one holds its thread while it stays open
  }
  EXPECT_EQ(turnedAway, 1);
  for (int fd : idle) close(fd);
  // The process lives on and serves once threads are free again.
  ASSERT_EQ(prlimit(s.pid(), RLIMIT_AS, &unlimited, nullptr), 0) << std::strerror(errno);
  std::string reply;
  for (int i = 0; i < 40 && reply.rfind("HTTP/1.1 200", 0) != 0; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reply = rawPost(http, "/v7udizaduv1.asp", "qs=2&action=qsnotify&vendorid=calder", "GET");
  }
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 200");
}

TEST(ListenerFaults, AFailingHandlerCostsOnlyItsConnection) {
  int calls = 0;
  // An in-process listener with a test handler, started on an ephemeral port by open(0).
  Listener listener(
      "test",
      [&calls](const Request& req) -> Response {
        ++calls;
        // Both a std::bad_alloc and a std::runtime_error from the handler must become a 500 on
        // that connection alone.
        if (req.path == "/memory") throw std::bad_alloc();
        if (req.path == "/fault") throw std::runtime_error("handler fault");
        Response r;
        r.body = "fine";
        return r;
      },
      nullptr);
  std::string error;
  ASSERT_TRUE(listener.open(0, &error)) << error;
  listener.start();
  for (const char* path : {"/memory", "/fault", "/fine"}) {
    std::string reply =
        rawExchange(listener.port(), std::string("GET ") + path + " HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.substr(0, 12), path == std::string("/fine") ? "HTTP/1.1 200" : "HTTP/1.1 500") << path;
  }
  // Three calls, one per request, show the handler was reached each time and the listener kept
  // accepting after each fault.
  EXPECT_EQ(calls, 3);
  listener.stop();
}

}  // namespace

// Two rows share the first message: a file with no code, and a file with both a price and a
// refusal. The message text is what the error must contain.
TEST(SeedData, CouponFileRejections) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"needs a code and either a price or a refusal", "product: abcd\nprice: 1.00\n"},
      {"needs a code and either a price or a refusal", "code: X\nprice: 1.00\nrefusal: We no.\n"},
      {"unknown coupon key", "code: X\nprice: 1.00\ncolour: red\n"},
      {"upgrade needs exactly", "owned: a\nproduct: b\nprice: 1.00\n"},
      {"without \"|\"", "code: X\nprice: 1|2\n"},
  };
  for (const Case& c : cases) {
    CouponBook book;
    std::string error;
    EXPECT_FALSE(parseCoupons(c.text, "coupons.txt", &book, &error)) << c.name;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
  }
  CouponBook book;
  std::string error;
  // Entries are separated by blank lines, and "#" starts a comment line. The first entry's code is
  // stored upper-case, "save5" becoming "SAVE5". The entry with "owned" is filed as an upgrade.
  ASSERT_TRUE(parseCoupons("# c\ncode: save5\nprice: 5.00\n\n\nowned: a\nproduct: b\nprice: 1.00\ncode: U\n",
                           "ok", &book, &error))
      << error;
  ASSERT_EQ(book.coupons.size(), 1u);
  EXPECT_EQ(book.coupons[0].code, "SAVE5");
  ASSERT_EQ(book.upgrades.size(), 1u);
  EXPECT_EQ(book.upgrades[0].code, "U");
}

TEST_F(Running, CouponScriptAnswersCodesAndUpgrades) {
  // The lambda picks the password by the e-mail's first letter: 'p' gives the owner account's
  // password, and any other letter gives the newcomer's.
  auto body = [](const std::string& product, const std::string& code,
                 const std::string& email = "pilot@example.com") {
    return "email=" + email + "&password=" + (email[0] == 'p' ? "Tailwind88" : "Harbour42") +
           "&vendorid=calder&productid=" + product + "&coupon=" + code + "&version=2.11&qs=2";
  };
  struct Case {
    const char* name;
    std::string body;
    std::string reply;
  } cases[] = {
      {"fixed price for any product", body("lr-harbour", "WELCOME"), "success|9.95"},
      {"letter case ignored", body("lr-harbour", "welcome"), "success|9.95"},
      {"code for its product", body("at4-tundra", "TUNDRA20"), "success|18.36"},
      {"code for another product", body("lr-harbour", "TUNDRA20"),
       "fail|We are sorry, this coupon is not valid for the selected product."},
      {"refusal beginning We", body("lr-harbour", "SPRING2024"),
       "fail|We are sorry, but this coupon expired on 30 June 2024."},
      {"other refusal", body("lr-harbour", "STAFFONLY"),
       "fail|Staff codes can only be used with a Calder staff account."},
      {"price that is no number", body("lr-harbour", "BROKEN"), "success|call us"},
      {"unknown code", body("lr-harbour", "NOSUCH"), "fail|We could not find the coupon code you entered."},
      {"upgrade of an owned product", body("sc-riverton-2026", "auto"), "success|14.95*RIVERTON-UPGRADE"},
      {"no upgrade without the owned product", body("sc-riverton-2026", "auto", "newcomer@example.com"),
       "fail|We could not find an upgrade discount for this product."},
      {"no upgrade for other products", body("lr-harbour", "auto"),
       "fail|We could not find an upgrade discount for this product."},
      {"unknown product", body("zz-none", "WELCOME"), "fail|We could not find this product in the store."},
      {"wrong password",
       "email=pilot@example.com&password=x&vendorid=calder&productid=lr-harbour&coupon=WELCOME",
       "fail|We could not verify your account. Please log in again."},
      {"unknown vendor", "email=pilot@example.com&password=Tailwind88&vendorid=x&productid=a&coupon=WELCOME",
       "fail|We could not find this store."},
  };
  for (const Case& c : cases) EXPECT_EQ(post("/k7coupon1.asp", c.body), c.reply) << c.name;
}

// ---------------------------------------------------------------------------
// Account management

namespace {

// The e-mail and the password are percent-encoded. The country carries %f4, which decodes to the
// single byte 0xf4, and the view reply below returns that byte unchanged.
const std::string kNewAccountForm =
    "action=new&Name=Lee&LastName=Marsh&Address1=4+Dock+Road&City=Hull&StateProv=Yorks"
    "&Zipcode=HU1&Email=lee%40example.com&Password1=P%2Bss%26word1&UserName=leem"
    "&Country=C%f4te+d'Ivoire";

}  // namespace

// A new account logs in at once, unverified (last summary field 0) and with a 0.00 tax rate, until
// the link in its mail is followed.
TEST_F(Running, CreatedAccountLogsInUnverifiedAndTheLinkVerifiesIt) {
  EXPECT_EQ(post("/k7account.asp", kNewAccountForm), "success");
  const std::string login =
      "action=getpurchases&version=2.11&qs=2&email=lee@example.com&password=P%2Bss%26word1"
      "&vendorid=calder";
  EXPECT_EQ(post("/v7udizaduv1.asp", login), "success*Lee**0.00*0");
  // The view reply is "success" and then the stored fields, each after a \x01. The login matched
  // the e-mail regardless of letter case.
  EXPECT_EQ(post("/k7account.asp",
                 "action=view&version=2.11&qs=2&login=LEE@example.com"
                 "&password=P%2Bss%26word1"),
            "success\x01Lee\x01Marsh\x01"
            "4 Dock Road\x01Hull\x01Yorks\x01HU1\x01"
            "C\xf4te d'Ivoire\x01leem");

  // The mail holds the link; a wrong code verifies nothing.
  const std::string mail = readFile(server_->stateDir() + "/mail/new-1.txt");
  const size_t at = mail.find("/k7verify.asp?");
  ASSERT_NE(at, std::string::npos) << mail;
  // The link runs from "/k7verify.asp?" to the end of its line in the mail file.
  const std::string link = mail.substr(at, mail.find('\n', at) - at);
  // An extra "x" breaks the code, so the request is refused with 400 and the account stays
  // unverified.
  EXPECT_EQ(server_->https()->Get((link + "x").c_str())->status, 400);
  EXPECT_EQ(post("/v7udizaduv1.asp", login), "success*Lee**0.00*0");
  auto page = server_->https()->Get(link.c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("verified"), std::string::npos);
  EXPECT_EQ(post("/v7udizaduv1.asp", login), "success*Lee**0.00*1");
}

// Each refusal has its own message. The last check shows that the owner account kept its first
// name, company, tax rate and verified flag.
TEST_F(Running, AccountRefusals) {
  const struct {
    const char* name;
    std::string body;
    std::string reply;
  } cases[] = {
      {"e-mail taken, other letter case",
       "action=new&Name=Al&LastName=B&Address1=x&City=y&StateProv=z&Zipcode=1"
       "&Email=PILOT%40example.com&Password1=Abcdefgh1&UserName=al&Country=Canada",
       "Error: An account already exists for this email address."},
      {"field missing", "action=new&Name=Al&Email=al%40example.com&Password1=Abcdefgh1",
       "Error: The account form is incomplete or holds characters the store does not accept."},
      {"separator in a name",
       "action=new&Name=A*l&LastName=B&Address1=x&City=y&StateProv=z&Zipcode=1"
       "&Email=al%40example.com&Password1=Abcdefgh1&UserName=al&Country=Canada",
       "Error: The account form is incomplete or holds characters the store does not accept."},
      {"short password",
       "action=new&Name=Al&LastName=B&Address1=x&City=y&StateProv=z&Zipcode=1"
       "&Email=al%40example.com&Password1=short&UserName=al&Country=Canada",
       "Error: Passwords must have at least 8 characters."},
      {"wrong current password",
       "action=update&login=pilot@example.com&Name=Robin&LastName=B&Address1=x&City=y"
       "&StateProv=z&Zipcode=1&Email=pilot%40example.com&UserName=al&Password=Tailwind8"
       "&Country=Canada",
       "Error: The current password is incorrect."},
      {"update to a taken e-mail",
       "action=update&login=pilot@example.com&Name=Robin&LastName=B&Address1=x&City=y"
       "&StateProv=z&Zipcode=1&Email=newcomer%40example.com&UserName=al&Password=Tailwind88"
       "&Country=Canada",
       "Error: An account already exists for this email address."},
      {"unknown login", "action=update&login=nobody@example.com&Password=Tailwind88",
       "Error: No account was found for this email address."},
      {"resend to nobody", "action=resend&email=nobody@example.com",
       "Error: No account was found for this email address."},
      {"view with a wrong password", "action=view&login=pilot@example.com&password=x", "Error:1"},
      {"no action", "Name=Al",
       "Error: The account form is incomplete or holds characters the store does not accept."},
  };
  for (const auto& c : cases) EXPECT_EQ(post("/k7account.asp", c.body), c.reply) << c.name;
  // Nothing was changed by the refusals.
  EXPECT_EQ(post("/v7udizaduv1.asp",
                 "action=getpurchases&email=pilot@example.com&password=Tailwind88&vendorid=calder")
                .substr(0, 40),
            "success*Robin*Calder Flight Club*0.07*1|");
}

// An account's own tax rate stays while its country does.
TEST_F(Running, TaxRateFollowsAChangedCountryOnly) {
  const std::string update =
      "action=update&login=pilot@example.com&Name=Robin&LastName=Hale&Address1=2+Mill+Lane"
      "&City=Leeds&StateProv=West+Yorkshire&Zipcode=LS1+4AB&Email=pilot%40example.com"
      "&UserName=robinh&Password=Tailwind88&Country=";
  const std::string login = "action=getpurchases&email=pilot@example.com&password=Tailwind88&vendorid=calder";
  // The first 37 characters end with the tax rate, so only that field of the summary is compared
  // here.
  ASSERT_EQ(post("/k7account.asp", update + "United+Kingdom"), "success");
  EXPECT_EQ(post("/v7udizaduv1.asp", login).substr(0, 37), "success*Robin*Calder Flight Club*0.07");
  ASSERT_EQ(post("/k7account.asp", update + "Canada"), "success");
  EXPECT_EQ(post("/v7udizaduv1.asp", login).substr(0, 37), "success*Robin*Calder Flight Club*0.05");
}

// mode=applied: the store does its work and then drops the connection, so a
// client never hears of an update that was stored.
TEST_F(Running, AnUpdateWhoseReplyIsDroppedIsStoredAllTheSame) {
  // The drop matches account updates only. mode=applied stores the update first, then closes
  // without a reply.
  auto res = server_->control().Post("/control/drop?path=/k7account.asp&action=update&mode=applied", "",
                                     "text/plain");
  ASSERT_TRUE(res && res->status == 200);
  auto update = server_->https()->Post("/k7account.asp",
                                       "action=update&login=unverified@example.com&Name=Cass&LastName=Fenn"
                                       "&Address1=9+Elm&City=Austin&StateProv=TX&Zipcode=73301"
                                       "&Email=unverified%40example.com&UserName=casey"
                                       "&Password=Pending55&Country=United+States",
                                       "application/x-www-form-urlencoded");
  EXPECT_FALSE(update);
  // The login shows the new first name, so the update was stored even though its reply was
  // dropped.
  EXPECT_EQ(post("/v7udizaduv1.asp",
                 "action=getpurchases&email=unverified@example.com&password=Pending55&vendorid=calder")
                .substr(0, 21),
            "success*Cass**0.07*0|");
  // The drop is used up: the next update is answered.
  EXPECT_EQ(post("/k7account.asp",
                 "action=update&login=unverified@example.com&Name=Casey&LastName=Fenn"
                 "&Address1=9+Elm&City=Austin&StateProv=TX&Zipcode=73301"
                 "&Email=unverified%40example.com&UserName=casey&Password=Pending55&Country=United+States"),
            "success");
}

TEST_F(Running, UpdateResendTermsAndControlVerify) {
  // The current password goes in Password and the new one in Password1. The e-mail changes too, so
  // the old login must fail.
  EXPECT_EQ(post("/k7account.asp",
                 "action=update&login=unverified@example.com&Name=Casey&LastName=Fenn"
                 "&Address1=9+Elm&City=Austin&StateProv=TX&Zipcode=73301"
                 "&Email=casey%40example.com&Password1=NewPass%2B99&UserName=casey"
                 "&Password=Pending55&Country=United+States"),
            "success");
  // The new e-mail and password log in, the old ones no longer do; the tax
  // follows the country; the purchases stay.
  const std::string login =
      "action=getpurchases&email=casey@example.com"
      "&password=NewPass%2B99&vendorid=calder";
  // 33 characters take in the summary, the record filler and the first record's product id,
  // showing the purchases moved with the account.
  EXPECT_EQ(post("/v7udizaduv1.asp", login).substr(0, 33), "success*Casey**0.07*0|\ntr-class61");
  EXPECT_EQ(post("/v7udizaduv1.asp",
                 "action=getpurchases&email=unverified@example.com"
                 "&password=Pending55&vendorid=calder"),
            "Error:1");

  // Resending writes a mail under the state directory that names the new address.
  EXPECT_EQ(post("/k7account.asp", "action=resend&email=casey@example.com"), "success");
  EXPECT_NE(readFile(server_->stateDir() + "/mail/unverified.txt").find("casey@example.com"),
            std::string::npos);
  // The control path marks an account verified without the mailed link, and gives 404 for an
  // unknown e-mail.
  auto verify = server_->control().Post("/control/verify?email=casey%40example.com", "", "text/plain");
  ASSERT_TRUE(verify);
  EXPECT_EQ(verify->status, 200);
  EXPECT_EQ(post("/v7udizaduv1.asp", login).substr(0, 22), "success*Casey**0.07*1|");
  auto unknown = server_->control().Post("/control/verify?email=nobody%40example.com", "", "text/plain");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  EXPECT_NE(post("/k7terms.asp", "").find("Terms of Service"), std::string::npos);

  // A reset brings the seed accounts back.
  ASSERT_TRUE(server_->control().Post("/control/reset", "", "text/plain"));
  EXPECT_EQ(post("/v7udizaduv1.asp",
                 "action=getpurchases&email=unverified@example.com"
                 "&password=Pending55&vendorid=calder")
                .substr(0, 22),
            "success*Casey**0.07*0|");
}

TEST(Lifetime, CreatedAccountsOutliveARestart) {
  const std::string login =
      "action=getpurchases&email=lee@example.com"
      "&password=P%2Bss%26word1&vendorid=calder";
  AcrossARestart([&](int run, const StorePost& post) {
    // The account is created only in run 0. Run 1 must find it with the same summary and view
    // reply after the restart.
    if (run == 0) ASSERT_EQ(post("/k7account.asp", kNewAccountForm), "success");
    EXPECT_EQ(post("/v7udizaduv1.asp", login), "success*Lee**0.00*0") << run;
    EXPECT_EQ(
        post("/k7account.asp", "action=view&login=lee@example.com&password=P%2Bss%26word1").substr(0, 11),
        "success\x01Lee")
        << run;
  });
}

TEST_F(Running, DemoAccountIsVerifiedByItsFixedLink) {
  const std::string login =
      "action=getpurchases&email=unverified@example.com&password=Pending55&vendorid=calder";
  EXPECT_EQ(post("/v7udizaduv1.asp", login).substr(0, 22), "success*Casey**0.07*0|");
  // The seeded account has a fixed code, so this link works without reading any mail file.
  auto page = server_->https()->Get("/k7verify.asp?email=unverified@example.com&code=demo");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(post("/v7udizaduv1.asp", login).substr(0, 22), "success*Casey**0.07*1|");
}
