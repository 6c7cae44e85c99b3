// storesim tests of downloads: generated files, the file link and post-processing
// replies in-process, then the file servers, their Range replies and their faults
// against a running storesim.
#include <errno.h>
#include <poll.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <set>

#include "catalog.h"
#include "files.h"
#include "form.h"
#include "sim_test_support.h"

using namespace storesim;
using storesim_test::Server;
using storesim_test::split;

namespace {

// Loads the seed data once per process through a static initializer; a load failure is recorded as
// a test failure and the empty data is used after it.
const SeedData& demoSeed() {
  static const SeedData data = [] {
    SeedData d;
    std::string error;
    EXPECT_TRUE(loadSeedData(STORESIM_DATA, &d, &error)) << error;
    return d;
  }();
  return data;
}

// Builds the form body of a file link request; the values are inserted unescaped, so callers pass
// text that is already percent-encoded, as the escaped case below does.
std::string linkBody(const std::string& email, const std::string& password, const std::string& key,
                     const std::string& vendorPassword = "Rt5kW2pq") {
  return "vid=calder&vpwd=" + vendorPassword + "&login=" + email + "&password=" + password + "&pid=" + key +
         "&version=2.11&qs=2";
}

// Fills n bytes of the generated file for seed, starting at offset, through the library's
// random-access generator.
std::string generated(uint64_t seed, uint64_t offset, size_t n) {
  std::string out(n, '\0');
  generatedFileBytes(seed, offset, &out[0], n);
  return out;
}

// What a raw client saw of one file request.
struct Exchange {
  int connectError = 0;         // errno of a failed connect, 0 when connected
  std::string received;         // every byte the server sent
  bool closedByServer = false;  // false: the connection was still open when the wait ended

  // The reply head up to the blank line; when no blank line has arrived yet, it is the whole
  // received text.
  std::string head() const { return received.substr(0, received.find("\r\n\r\n")); }
  std::string body() const {
    size_t p = received.find("\r\n\r\n");
    return p == std::string::npos ? "" : received.substr(p + 4);
  }
  // The status digits follow "HTTP/1.1 " (9 characters): for "HTTP/1.1 206 Partial Content" atoi
  // reads 206; 12 bytes or fewer give 0.
  int status() const { return received.size() > 12 ? std::atoi(received.c_str() + 9) : 0; }
  // The value of a header, "-" when absent.
  std::string header(const std::string& name) const {
    // Matching is case-sensitive and needs exactly "Name: "; the first matching line wins, and its
    // trailing '\r' left by splitting on '\n' is removed.
    for (const std::string& line : split(head(), '\n')) {
      if (line.compare(0, name.size() + 2, name + ": ") == 0) {
        std::string v = line.substr(name.size() + 2);
        if (!v.empty() && v.back() == '\r') v.pop_back();
        return v;
      }
    }
    return "-";
  }
};

// Connects and sends one file request with Connection: close; the socket, or -1 with
// errno set when the connection was refused.
int sendFileRequest(int port, const std::string& target, const std::string& range = "",
                    const std::string& method = "GET", const std::string& extraHeaders = "") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // errno is saved across close so the caller still sees connect's error, such as ECONNREFUSED
    // for a server that is down.
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n" +
                        (range.empty() ? "" : "Range: " + range + "\r\n") + extraHeaders +
                        "Connection: close\r\n\r\n";
  // MSG_NOSIGNAL keeps a server that already closed from raising SIGPIPE in the test; the result
  // is not checked, and a short send shows up in the reply.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  return fd;
}

// Sends one file request and collects the reply until the server closes the
// connection or `waitMs` have passed.
Exchange fetchFile(int port, const std::string& target, const std::string& range = "", int waitMs = 10000,
                   const std::string& method = "GET", const std::string& extraHeaders = "") {
  Exchange ex;
  int fd = sendFileRequest(port, target, range, method, extraHeaders);
  if (fd < 0) {
    ex.connectError = errno;
    return ex;
  }
  // One deadline covers every poll, so waitMs bounds the whole exchange however the data arrives.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  char buf[65536];
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd p{fd, POLLIN, 0};
    // A poll timeout or error ends the wait with closedByServer still false; only recv returning 0
    // or an error counts as the server closing.
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      ex.closedByServer = true;
      break;
    }
    ex.received.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return ex;
}

// ---------------------------------------------------------------------------
// In-process

TEST(GeneratedFiles, AnyRangeHasTheBytesOfTheWholeFile) {
  // 4099 bytes; each slice is compared with the same bytes of the whole, and a slice running past
  // the end, such as offset 4090 with n 17, is skipped.
  const std::string whole = generated(42, 0, 4099);
  for (uint64_t offset : {0u, 1u, 7u, 8u, 9u, 1000u, 4090u}) {
    for (size_t n : {0u, 1u, 3u, 8u, 17u}) {
      if (offset + n > whole.size()) continue;
      EXPECT_EQ(generated(42, offset, n), whole.substr(offset, n)) << offset << "+" << n;
    }
  }
  EXPECT_NE(generated(43, 0, 64), whole.substr(0, 64)) << "another seed, other bytes";
  // More than 200 distinct byte values in 4099 bytes.
  std::set<char> distinct(whole.begin(), whole.end());
  EXPECT_GT(distinct.size(), 200u) << "not a repeated pattern";
  // Far into a large file, without producing what comes before.
  const uint64_t far = (uint64_t(1) << 40) - 5;
  // far is 2^40 - 5; dropping the first 2 of 5 bytes read there must equal the 3 bytes read at far
  // + 2.
  EXPECT_EQ(generated(42, far, 5).substr(2), generated(42, far + 2, 3));
}

TEST(GeneratedFiles, TextFilesAreNumberedLinesInAnyRange) {
  // Three 64-byte lines; the third starts at offset 128, two lines after the first.
  std::string whole(64 * 3, '\0');
  generatedTextBytes(0, &whole[0], whole.size());
  EXPECT_EQ(whole.substr(0, 64), "Kestrum demo file, Calder Simulation Studios. Line 0000000001 \r\n");
  EXPECT_EQ(whole.substr(128, 64), "Kestrum demo file, Calder Simulation Studios. Line 0000000003 \r\n");
  std::string part(70, '\0');
  // Bytes 60 to 129 straddle the ends of lines one and two, so a range starting mid-line must
  // match the whole.
  generatedTextBytes(60, &part[0], part.size());
  EXPECT_EQ(part, whole.substr(60, 70));

  ServedFile readme;
  // Index 0 of that product is a text file, and its first 64 bytes equal the text generator's
  // first line.
  ASSERT_TRUE(
      findServedFile(demoSeed(), fileIdFor("fetch@example.com", "calder", "ship-nordkap", 0), &readme));
  EXPECT_EQ(readme.name, "nordkap-readme.txt");
  EXPECT_TRUE(readme.text);
  std::string first(64, '\0');
  servedFileBytes(readme, 0, &first[0], first.size());
  EXPECT_EQ(first, whole.substr(0, 64));
}

TEST(DemoPurchases, EveryFileIsServedUnderItsOwnId) {
  std::set<std::string> ids;
  uint64_t smallest = UINT64_MAX, largest = 0;
  // Walks every file of every purchase: a voucher lists none, each id is unique across all
  // accounts, and each size lies between 1 byte and 300 MiB (300 << 20 = 314572800).
  for (const Account& account : demoSeed().accounts) {
    for (const Purchase& purchase : account.purchases) {
      std::vector<PurchaseFile> files = purchaseFiles(purchase);
      if (purchase.fields[kPurchaseFiles] == "VOUCHER") EXPECT_TRUE(files.empty());
      for (size_t i = 0; i < files.size(); ++i) {
        const std::string id =
            fileIdFor(account.email, purchase.vendorId, purchase.fields[kPurchaseProductId], i);
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
        ServedFile file;
        ASSERT_TRUE(findServedFile(demoSeed(), id, &file)) << account.email << " " << files[i].name;
        EXPECT_EQ(file.name, files[i].name);
        EXPECT_LE(file.size, 300u << 20) << file.name;
        EXPECT_GT(file.size, 0u) << file.name;
        smallest = std::min(smallest, file.size);
        largest = std::max(largest, file.size);
      }
    }
  }
  EXPECT_LE(smallest, 16u) << "a file of a few bytes";
  EXPECT_EQ(largest, 300u << 20) << "a file of 300 MB";
  EXPECT_EQ(fileIdFor("PILOT@example.com", "calder", "AT4-Tundra", 0),
            fileIdFor("pilot@example.com", "calder", "at4-tundra", 0))
      << "letter case of e-mail and product id does not matter";

  // Ids of the form "test-N" name a file of N bytes, including N = 0; each malformed id in the
  // list is rejected.
  ServedFile file;
  EXPECT_TRUE(findServedFile(demoSeed(), "test-0", &file));
  EXPECT_EQ(file.size, 0u);
  ASSERT_TRUE(findServedFile(demoSeed(), "test-536870912", &file));
  EXPECT_EQ(file.size, 536870912u);
  for (const char* bad :
       {"", "abc", "test-", "test-x", "test-1099511627777", "0123456789abcdef", "TEST-5", "test--5"})
    EXPECT_FALSE(findServedFile(demoSeed(), bad, &file)) << bad;
}

// A success reply has five '|' fields, with "success" first, the size in the fourth and the file
// id in the fifth; an error reply is one word without '|'. A product key takes ":index" only when
// the product has several files.
TEST(FileLink, AnswersOnlyForAFileOfAnOwnedProductAndAValidLogin) {
  struct Case {
    const char* name;
    std::string body;
    std::string reply;  // "success" checks the whole success reply below
    const char* fileName;
  } cases[] = {
      {"one file", linkBody("fetch@example.com", "Download99", "ut-wxforge"), "success", "wxforge-setup.exe"},
      {"product id in another letter case", linkBody("FETCH@example.com", "Download99", "UT-WXForge"),
       "success", "wxforge-setup.exe"},
      {"second of several files", linkBody("fetch@example.com", "Download99", "ship-nordkap:1"), "success",
       "nordkap-ferry.zip"},
      {"last of several files", linkBody("fetch@example.com", "Download99", "ship-nordkap:2"), "success",
       "nordkap-sounds.zip"},
      {"escaped e-mail and password", linkBody("ann%2Bsims@example.com", "P%2Bss%25w%26rd%3D1", "lr-harbour"),
       "success", "harbour-tugs-vol1.exe"},
      {"wrong vendor password", linkBody("fetch@example.com", "Download99", "ut-wxforge", "nope"),
       "Error:vendor", nullptr},
      {"unknown vendor",
       "vid=nobody&vpwd=Rt5kW2pq&login=fetch@example.com&password=Download99&pid=ut-wxforge", "Error:vendor",
       nullptr},
      {"wrong password", linkBody("fetch@example.com", "Download98", "ut-wxforge"), "Error:login", nullptr},
      {"no login", linkBody("", "", "ut-wxforge"), "Error:login", nullptr},
      {"not owned", linkBody("newcomer@example.com", "Harbour42", "ut-wxforge"), "Error:notowned", nullptr},
      {"owned by someone else", linkBody("fetch@example.com", "Download99", "at4-tundra"), "Error:notowned",
       nullptr},
      {"a voucher is not owning", linkBody("pilot@example.com", "Tailwind88", "cx90-courier"),
       "Error:notowned", nullptr},
      {"index on a one-file product", linkBody("fetch@example.com", "Download99", "ut-wxforge:0"),
       "Error:file", nullptr},
      {"no index on several files", linkBody("fetch@example.com", "Download99", "ship-nordkap"), "Error:file",
       nullptr},
      {"index past the last file", linkBody("fetch@example.com", "Download99", "ship-nordkap:3"),
       "Error:file", nullptr},
      {"index not a number", linkBody("fetch@example.com", "Download99", "ship-nordkap:x"), "Error:file",
       nullptr},
      {"empty index", linkBody("fetch@example.com", "Download99", "ship-nordkap:"), "Error:file", nullptr},
  };
  for (const Case& c : cases) {
    // The reply is built in-process from the parsed body, without a running server.
    const std::string reply = fileLinkReply(demoSeed(), Form::parse(c.body));
    if (c.reply != "success") {
      EXPECT_EQ(reply, c.reply) << c.name;
      EXPECT_EQ(reply.find('|'), std::string::npos) << c.name;
      continue;
    }
    std::vector<std::string> f = split(reply, '|');
    // ASSERT inside the loop stops the whole test at the first malformed success reply, since f[3]
    // and f[4] would not exist.
    ASSERT_EQ(f.size(), 5u) << c.name << ": " << reply;
    EXPECT_EQ(f[0], "success") << c.name;
    EXPECT_LT(reply.size(), 100u) << c.name;
    ServedFile file;
    ASSERT_TRUE(findServedFile(demoSeed(), f[4], &file)) << c.name;
    EXPECT_EQ(file.name, c.fileName) << c.name;
    EXPECT_EQ(f[3], std::to_string(file.size)) << c.name;
  }
}

// A purchase whose record lists no file has nothing to link to: an error
// word, never a crash.
TEST(FileLink, APurchaseThatListsNoFileGetsAnError) {
  // A copy, so the extra purchase never reaches the shared seed the other tests use.
  SeedData seed = demoSeed();
  Account* fetch = nullptr;
  for (Account& account : seed.accounts)
    if (account.email == "fetch@example.com") fetch = &account;
  ASSERT_NE(fetch, nullptr);
  Purchase empty;
  empty.vendorId = "calder";
  empty.fields[kPurchaseProductId] = "nofiles-kit";
  empty.fields[kPurchaseTitle] = "Kit Without Files";
  empty.fields[kPurchaseVersion] = "1.0";
  fetch->purchases.push_back(empty);
  // Both with and without an index, a purchase without files answers the same error word.
  for (const char* key : {"nofiles-kit", "nofiles-kit:0"})
    EXPECT_EQ(fileLinkReply(seed, Form::parse(linkBody("fetch@example.com", "Download99", key))),
              "Error:file")
        << key;
}

TEST(PostProcess, ConfirmsTheOrderAndSerialOfAnOwnedProduct) {
  // vendorOfPath is the vendor named by the script's path and must equal the form's vendorid; the
  // action must be postprocess.
  const std::string fetch = "action=postprocess&email=fetch@example.com&password=Download99&vendorid=calder";
  struct Case {
    const char* name;
    std::string vendorOfPath;
    std::string body;
    const char* reply;
  } cases[] = {
      {"owned, order and serial", "calder",
       fetch + "&ordernum=102004&productid=tr-vale-line&data=VAL-3KD8-20PL-X7W1&version=2.11&qs=2",
       "success"},
      {"empty serial of a product without one", "calder",
       "action=postprocess&email=pilot@example.com&password=Tailwind88&vendorid=calder&ordernum=100877"
       "&productid=sc-glenmoor&data=&version=2.11&qs=2",
       "success"},
      {"wrong serial", "calder", fetch + "&ordernum=102004&productid=tr-vale-line&data=VAL-0000",
       "Error:serial"},
      {"wrong order", "calder", fetch + "&ordernum=1&productid=tr-vale-line&data=VAL-3KD8-20PL-X7W1",
       "Error:order"},
      {"not owned", "calder", fetch + "&ordernum=101455&productid=tr-signalbox&data=SBX-44M1-PQ7T-0ZZ8",
       "Error:order"},
      {"wrong password", "calder",
       "action=postprocess&email=fetch@example.com&password=x&vendorid=calder&ordernum=102004"
       "&productid=tr-vale-line&data=VAL-3KD8-20PL-X7W1",
       "Error:login"},
      {"vendor other than the path's", "other", fetch + "&ordernum=102004&productid=tr-vale-line",
       "Error:vendor"},
      {"other action", "calder", "action=catalog&email=fetch@example.com", "Error:action"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(postProcessReply(demoSeed(), c.vendorOfPath, Form::parse(c.body)), c.reply) << c.name;
}

TEST(FileServerFaults, BadControlQueriesAreRefused) {
  const char* bad[] = {
      "down=2",
      "hang=yes",
      "status=403",
      "status=",
      "rate=0",
      "rate=fast",
      "drop-after=-1",
      "drop-after=1&stall-after=2",
      "total=",
      "total=1%202",
      "times=1",
      "down=1&times=1",
      "status=404&times=0",
      "colour=red",
      "length=0",
      "ignore-range=2",
      "ignore-range=207",
      "ignore-if-range=yes",
      "build=0",
      "build=1001",
      "build=new",
      "same-size=1",
      "build=1&same-size=1",
  };
  // Each bad query must fail and leave a non-empty message for the control reply.
  for (const char* query : bad) {
    FileServerFaults f;
    std::string error;
    EXPECT_FALSE(parseFileServerFaults(Form::parse(query), &f, &error)) << query;
    EXPECT_FALSE(error.empty()) << query;
  }
  FileServerFaults f;
  std::string error;
  // total keeps "*" as text, times=2 becomes remaining, and drop-after=0 is recorded through
  // dropSet, since 0 is a valid count.
  ASSERT_TRUE(parseFileServerFaults(Form::parse("listener=files1&rate=1000&drop-after=0&total=*&times=2"), &f,
                                    &error))
      << error;
  EXPECT_EQ(f.rate, 1000u);
  EXPECT_TRUE(f.dropSet);
  EXPECT_EQ(f.total, "*");
  EXPECT_EQ(f.remaining, 2);
  // f still holds the settings from the previous parse, so this also checks that parsing replaces
  // them rather than adding to them.
  ASSERT_TRUE(parseFileServerFaults(Form::parse("listener=files2"), &f, &error));
  EXPECT_FALSE(f.actOnRequests() || f.down) << "only the listener: healthy";
}

// ---------------------------------------------------------------------------
// Against a running storesim

class FileServers : public ::testing::Test {
 protected:
  // One storesim process serves the whole suite; SetUp resets it before every test, so the tests
  // do not depend on their order.
  static void SetUpTestSuite() { server_ = new Server(); }
  static void TearDownTestSuite() {
    // Shutting down waits neither for a hung reply nor for a crawling one.
    if (server_->ready()) {
      // files1 is set to hang and files2 to send one byte per second, and a request is opened on
      // each.
      faults("files1", "hang=1");
      faults("files2", "rate=1");
      const std::string target = "/sendfile.php?id=test-1000";
      int hung = sendFileRequest(port("files1"), target);
      int crawling = sendFileRequest(port("files2"), target);
      char first;
      EXPECT_EQ(recv(crawling, &first, 1, 0), 1) << "the crawling reply has begun";
      while (log("files1").find("REQ GET") == std::string::npos) usleep(10000);
      EXPECT_EQ(control("/control/shutdown"), "ok\n");
      // The process must exit with 0 while both connections are still held open; they are closed
      // only after it ended.
      EXPECT_EQ(server_->wait(), 0);
      close(hung);
      close(crawling);
    }
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->ready()) << server_->readyLine();
    // The reset also clears file server faults and brings down listeners back up, as the down test
    // below relies on.
    ASSERT_EQ(control("/control/reset"), "ok\n");
  }
  static std::string control(const std::string& target) {
    auto res = server_->control().Post(target.c_str(), "", "text/plain");
    return res ? res->body : "<no reply>";
  }
  static std::string faults(const std::string& listener, const std::string& query = "") {
    // With only the listener given, the faults of that server are cleared.
    return control("/control/fileserver?listener=" + listener + (query.empty() ? "" : "&" + query));
  }
  static std::string storePost(const std::string& path, const std::string& body) {
    auto res = server_->https()->Post(path.c_str(), body, "application/x-www-form-urlencoded");
    return res ? res->body : "<no reply>";
  }
  // The file id of a file the fetch account owns, from the file link request.
  static std::string linkId(const std::string& key) {
    std::vector<std::string> f =
        split(storePost("/k7getfile.asp", linkBody("fetch@example.com", "Download99", key)), '|');
    // On failure the placeholder text becomes part of the target, so the request fails visibly
    // instead of crashing the test.
    return f.size() == 5 ? f[4] : "<no link for " + key + ">";
  }
  static int port(const std::string& listener) { return server_->port(listener); }
  static std::string log(const std::string& listener) {
    auto res = server_->control().Get(("/control/log?listener=" + listener).c_str());
    return res ? res->body : "<no log>";
  }
  static Server* server_;
};
Server* FileServers::server_ = nullptr;

// nordkap-ferry.zip, the second file of ship-nordkap: 250000 bytes.
constexpr size_t kFerryBytes = 250000;

TEST_F(FileServers, RangeRepliesFromBothServers) {
  const std::string target = "/sendfile.php?id=" + linkId("ship-nordkap:1");
  // The whole file from files1 serves as the reference for every range below.
  const Exchange whole = fetchFile(port("files1"), target);
  ASSERT_EQ(whole.status(), 200) << whole.head();
  EXPECT_EQ(whole.header("Content-Length"), std::to_string(kFerryBytes));
  EXPECT_EQ(whole.header("Content-Range"), "-");
  EXPECT_EQ(whole.header("Content-Disposition"), "attachment; filename=\"nordkap-ferry.zip\"");
  ASSERT_EQ(whole.body().size(), kFerryBytes);
  const std::string file = whole.body();

  struct Case {
    const char* range;
    int status;
    const char* contentRange;
    size_t first, length;  // the part of the file in the body
  } cases[] = {
      {"bytes=0-", 206, "bytes 0-249999/250000", 0, kFerryBytes},
      {"bytes=100-", 206, "bytes 100-249999/250000", 100, kFerryBytes - 100},
      {"bytes=10-19", 206, "bytes 10-19/250000", 10, 10},
      {"bytes=249990-300000", 206, "bytes 249990-249999/250000", 249990, 10},
      {"bytes=-5", 206, "bytes 249995-249999/250000", 249995, 5},
      {"bytes=249999-", 206, "bytes 249999-249999/250000", 249999, 1},
      {"bytes=250000-", 416, "bytes */250000", 0, 0},
      {"bytes=900000-", 416, "bytes */250000", 0, 0},
      {"bytes=5-1", 200, "-", 0, kFerryBytes},
      {"bytes=0-1,5-6", 200, "-", 0, kFerryBytes},
      {"items=0-", 200, "-", 0, kFerryBytes},
  };
  for (const Case& c : cases) {
    for (const char* listener : {"files1", "files2"}) {
      const Exchange ex = fetchFile(port(listener), target, c.range);
      EXPECT_EQ(ex.status(), c.status) << listener << " " << c.range;
      EXPECT_EQ(ex.header("Content-Range"), c.contentRange) << listener << " " << c.range;
      EXPECT_TRUE(ex.closedByServer) << c.range;
      if (c.status == 416) {
        EXPECT_NE(ex.body().find("<html>"), std::string::npos) << c.range;
        continue;
      }
      EXPECT_EQ(ex.header("Content-Length"), std::to_string(c.length)) << listener << " " << c.range;
      EXPECT_TRUE(ex.body() == file.substr(c.first, c.length)) << listener << " " << c.range;
    }
  }

  // HEAD carries the headers of the 206, including its Content-Length, with no body.
  const Exchange head = fetchFile(port("files2"), target, "bytes=100-", 10000, "HEAD");
  EXPECT_EQ(head.status(), 206);
  EXPECT_EQ(head.header("Content-Length"), std::to_string(kFerryBytes - 100));
  EXPECT_EQ(head.body(), "");
}

TEST_F(FileServers, LargeFilesAreSentFromAnyOffsetAndUnknownIdsGetAnHtmlPage) {
  // 300 MiB; the last 10 bytes from files1 must equal the suffix range from files2, so both
  // servers generate the same content.
  const std::string target = "/sendfile.php?id=test-314572800";
  const Exchange tail = fetchFile(port("files1"), target, "bytes=314572790-");
  EXPECT_EQ(tail.header("Content-Range"), "bytes 314572790-314572799/314572800");
  EXPECT_EQ(tail.body().size(), 10u);
  EXPECT_EQ(fetchFile(port("files2"), target, "bytes=-10").body(), tail.body());

  const Exchange unknown = fetchFile(port("files1"), "/sendfile.php?id=0123456789abcdef", "bytes=0-");
  EXPECT_EQ(unknown.status(), 404);
  EXPECT_EQ(unknown.header("Content-Type"), "text/html");
  EXPECT_NE(unknown.body().find("<html>"), std::string::npos);
}

TEST_F(FileServers, FileLinkAndPostProcessingOnTheStoreServer) {
  // The file id in the link reply is 16 characters long.
  EXPECT_EQ(linkId("ship-nordkap:1").size(), 16u);
  EXPECT_EQ(storePost("/k7getfile.asp", linkBody("fetch@example.com", "Download99", "at4-tundra")),
            "Error:notowned");
  EXPECT_EQ(storePost("/vendorscripts/calder/postprocess.asp",
                      "action=postprocess&email=fetch@example.com&password=Download99&vendorid=calder"
                      "&ordernum=102004&productid=tr-vale-line&data=VAL-3KD8-20PL-X7W1&version=2.11&qs=2"),
            "success");
}

TEST_F(FileServers, FaultsActOnOneServerOnly) {
  const std::string target = "/sendfile.php?id=" + linkId("ship-nordkap:1");
  // The reference comes from files2 before any fault is set; rest is the part that "bytes=100-"
  // asks for.
  const Exchange healthyWhole = fetchFile(port("files2"), target);
  const std::string file = healthyWhole.body();
  ASSERT_EQ(file.size(), kFerryBytes);
  const std::string rest = file.substr(100);
  const std::string fileETag = healthyWhole.header("ETag");
  const std::string fileLastModified = healthyWhole.header("Last-Modified");

  struct Case {
    const char* faults;
    std::function<void(const Exchange&)> check;
    // Cases where the connection stays open wait only 200 ms, ending the fetch before the server
    // would finish.
    int waitMs = 10000;
  } cases[] = {
      {"drop-after=1000",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 206);
         EXPECT_EQ(ex.header("Content-Length"), std::to_string(rest.size()));
         EXPECT_TRUE(ex.body() == rest.substr(0, 1000));
         EXPECT_TRUE(ex.closedByServer);
       }},
      {"drop-after=0",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 206);
         EXPECT_EQ(ex.body(), "");
         EXPECT_TRUE(ex.closedByServer);
       }},
      {"stall-after=1000",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 206);
         EXPECT_TRUE(ex.body() == rest.substr(0, 1000));
         EXPECT_FALSE(ex.closedByServer) << "stays open, sending nothing";
       },
       200},
      {"hang=1",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.received, "");
         EXPECT_FALSE(ex.closedByServer);
       },
       200},
      {"ignore-range=1",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 200);
         EXPECT_EQ(ex.header("Content-Range"), "-");
         EXPECT_TRUE(ex.body() == file);
       }},
      {"ignore-range=206",  // the whole file called a part, without Content-Range
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 206);
         EXPECT_EQ(ex.header("Content-Range"), "-");
         EXPECT_EQ(ex.header("Content-Length"), std::to_string(kFerryBytes));
         EXPECT_TRUE(ex.body() == file);
       }},
      {"ignore-range=206-star",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 206);
         EXPECT_EQ(ex.header("Content-Range"), "bytes */250000");
         EXPECT_TRUE(ex.body() == file);
       }},
      {"build=2",  // a newer build: another size, other bytes, other validators
       [&](const Exchange& ex) {
         // The newer build is 312501 bytes, so bytes 100 through 312500 make a body of 312401
         // bytes.
         EXPECT_EQ(ex.status(), 206);
         EXPECT_EQ(ex.header("Content-Range"), "bytes 100-312500/312501");
         EXPECT_EQ(ex.body().size(), 312401u);
         EXPECT_FALSE(ex.body().substr(0, 1000) == rest.substr(0, 1000));
         EXPECT_NE(ex.header("ETag"), "-");
         EXPECT_NE(ex.header("ETag"), fileETag);
         EXPECT_NE(ex.header("Last-Modified"), fileLastModified);
       }},
      {"build=3&same-size=1",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.header("Content-Range"), "bytes 100-249999/250000");
         EXPECT_FALSE(ex.body().substr(0, 1000) == rest.substr(0, 1000));
         EXPECT_NE(ex.header("ETag"), fileETag);
         EXPECT_NE(ex.header("Last-Modified"), fileLastModified);
       }},
      {"total=*",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.header("Content-Range"), "bytes 100-249999/*");
         EXPECT_TRUE(ex.body() == rest);
       }},
      {"total=1000",
       [&](const Exchange& ex) { EXPECT_EQ(ex.header("Content-Range"), "bytes 100-249999/1000"); }},
      {"total=1234567890123456789012345",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.header("Content-Range"), "bytes 100-249999/1234567890123456789012345");
       }},
      {"total=none",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 206);
         EXPECT_EQ(ex.header("Content-Range"), "-");
         EXPECT_TRUE(ex.body() == rest);
       }},
      {"length=none",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 206);
         EXPECT_EQ(ex.header("Content-Length"), "-");
         EXPECT_EQ(ex.header("Connection"), "close");
         EXPECT_TRUE(ex.body() == rest);
         EXPECT_TRUE(ex.closedByServer);
       }},
      {"length=none&drop-after=1000",  // looks like a whole body to the client
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.header("Content-Length"), "-");
         EXPECT_TRUE(ex.body() == rest.substr(0, 1000));
         EXPECT_TRUE(ex.closedByServer);
       }},
      {"status=404",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 404);
         EXPECT_EQ(ex.header("Content-Type"), "text/html");
         EXPECT_NE(ex.body().find("<html>"), std::string::npos);
         EXPECT_EQ(ex.header("Content-Range"), "-");
       }},
      {"status=500",
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 500);
         EXPECT_NE(ex.body().find("<html>"), std::string::npos);
       }},
      {"rate=50000",  // five seconds for the whole rest: only its beginning arrives
       [&](const Exchange& ex) {
         EXPECT_EQ(ex.status(), 206);
         EXPECT_GT(ex.body().size(), 0u);
         EXPECT_LT(ex.body().size(), rest.size());
         EXPECT_TRUE(ex.body() == rest.substr(0, ex.body().size()));
         EXPECT_FALSE(ex.closedByServer);
       },
       200},
      {"rate=1000000&drop-after=2000",
       [&](const Exchange& ex) {
         EXPECT_TRUE(ex.body() == rest.substr(0, 2000));
         EXPECT_TRUE(ex.closedByServer);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    // Each fault is set on one server at a time; the other server must still serve the range
    // intact, and clearing must restore the faulted one.
    for (const char* listener : {"files1", "files2"}) {
      const char* other = std::string(listener) == "files1" ? "files2" : "files1";
      ASSERT_EQ(faults(listener, c.faults), "ok\n");
      c.check(fetchFile(port(listener), target, "bytes=100-", c.waitMs));
      const Exchange healthy = fetchFile(port(other), target, "bytes=100-");
      EXPECT_EQ(healthy.header("Content-Range"), "bytes 100-249999/250000") << other;
      EXPECT_TRUE(healthy.body() == rest) << other;
      ASSERT_EQ(faults(listener), "ok\n");
      EXPECT_TRUE(fetchFile(port(listener), target, "bytes=100-").body() == rest)
          << listener << " healthy again";
    }
  }
}

// Both servers name a file by the same strong ETag and Last-Modified, and
// send the Range asked for only while If-Range names the file they hold.
TEST_F(FileServers, ValidatorsNameTheFileAndIfRangeGuardsTheRange) {
  const std::string target = "/sendfile.php?id=" + linkId("ship-nordkap:1");
  const Exchange whole = fetchFile(port("files1"), target);
  // The ETag is 18 characters: 16 between two quotes.
  const std::string etag = whole.header("ETag"), lastModified = whole.header("Last-Modified");
  EXPECT_EQ(etag.size(), 18u) << etag;
  EXPECT_EQ(etag.front(), '"');
  // Everything but the time of day, characters 17 to 24, is compared with a fixed date.
  EXPECT_EQ(lastModified, "Sun, 01 Mar 2026 " + lastModified.substr(17, 8) + " GMT");
  const Exchange other = fetchFile(port("files2"), target, "bytes=100-");
  EXPECT_EQ(other.header("ETag"), etag);
  EXPECT_EQ(other.header("Last-Modified"), lastModified);
  // Another product's file must carry a different ETag.
  EXPECT_NE(fetchFile(port("files1"), "/sendfile.php?id=" + linkId("ut-wxforge")).header("ETag"), etag);

  struct Case {
    const char* name;
    std::string faults;  // of files2
    std::string ifRange;
    int status;
    const char* contentRange;
  } cases[] = {
      {"same ETag", "", etag, 206, "bytes 100-249999/250000"},
      {"same date", "", lastModified, 206, "bytes 100-249999/250000"},
      {"other ETag", "", "\"0000000000000000\"", 200, "-"},
      {"weak ETag", "", "W/" + etag, 200, "-"},
      {"other date", "", "Mon, 02 Mar 2026 00:00:00 GMT", 200, "-"},
      {"a newer build", "build=2", etag, 200, "-"},
      {"a newer build of the same size", "build=2&same-size=1", lastModified, 200, "-"},
      {"If-Range ignored", "build=2&ignore-if-range=1", etag, 206, "bytes 100-312500/312501"},
  };
  // The faults are set on files2 only; an empty query clears what the previous case set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(faults("files2", c.faults), "ok\n");
    const Exchange ex =
        fetchFile(port("files2"), target, "bytes=100-", 10000, "GET", "If-Range: " + c.ifRange + "\r\n");
    EXPECT_EQ(ex.status(), c.status);
    EXPECT_EQ(ex.header("Content-Range"), c.contentRange);
    // Without faults the body must be the matching part of the reference file; with a newer build
    // only the changed ETag is checked.
    if (c.faults.empty()) {
      EXPECT_TRUE(ex.body() == (c.status == 200 ? whole.body() : whole.body().substr(100)));
    } else {
      EXPECT_NE(ex.header("ETag"), etag);
    }
  }
}

TEST_F(FileServers, DownRefusesConnectionsUntilClearedOrReset) {
  const std::string target = "/sendfile.php?id=" + linkId("ut-wxforge");
  ASSERT_EQ(faults("files1", "down=1"), "ok\n");
  // A down listener refuses the connection itself, while files2 keeps answering.
  EXPECT_EQ(fetchFile(port("files1"), target).connectError, ECONNREFUSED);
  EXPECT_EQ(fetchFile(port("files2"), target).status(), 200);
  ASSERT_EQ(faults("files1", "down=1&status=500"), "ok\n") << "down twice is no error";
  ASSERT_EQ(faults("files1"), "ok\n");
  // Clearing the faults reopens the listener on the same port number it had.
  EXPECT_EQ(fetchFile(port("files1"), target).status(), 200) << "the same port again";

  ASSERT_EQ(faults("files1", "down=1"), "ok\n");
  ASSERT_EQ(faults("files2", "down=1"), "ok\n");
  // A reset brings both listeners up; the file of that product is 5 bytes long.
  ASSERT_EQ(control("/control/reset"), "ok\n");
  for (const char* listener : {"files1", "files2"})
    EXPECT_EQ(fetchFile(port(listener), target).body().size(), 5u) << listener;
}

// A server that goes down answers nothing more, not even on a connection it
// kept open from before: the client has to turn to the other server.
TEST_F(FileServers, DownAnswersNothingOnAConnectionKeptFromBefore) {
  const std::string target = "/sendfile.php?id=" + linkId("ut-wxforge");
  // No Connection: close, so the server keeps this connection open after the first reply.
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port("files1")));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Reads what arrives within waitMs; true when the server closed the connection.
  auto receive = [fd](std::string* into, size_t bytes, int waitMs) {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    // Stops as soon as into holds bytes characters, the wait ends or the server closes the
    // connection.
    while (into->size() < bytes && poll(&p, 1, waitMs) > 0) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return true;
      into->append(buf, static_cast<size_t>(n));
    }
    return false;
  };

  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string first;
  receive(&first, 1, 5000);
  ASSERT_EQ(first.compare(0, 12, "HTTP/1.1 200"), 0) << first;
  // Reads on until the head and the 5-byte body have arrived; a close in between fails the test.
  while (first.find("\r\n\r\n") == std::string::npos || first.size() - first.find("\r\n\r\n") - 4 < 5)
    ASSERT_FALSE(receive(&first, first.size() + 1, 5000)) << "kept open after the first reply";

  ASSERT_EQ(faults("files1", "down=1"), "ok\n");
  // The second request on the kept connection must get no bytes and a close within 5 seconds.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string second;
  EXPECT_TRUE(receive(&second, 1, 5000)) << "the connection stayed open";
  EXPECT_EQ(second, "");
  close(fd);
}

TEST_F(FileServers, TimesCountsFileRequestsThenTheServerIsHealthy) {
  const std::string target = "/sendfile.php?id=" + linkId("ut-wxforge");
  // times=2 counts only requests to files1: a request to files2 in between leaves the count alone,
  // and the third request to files1 is healthy.
  ASSERT_EQ(faults("files1", "status=500&times=2"), "ok\n");
  EXPECT_EQ(fetchFile(port("files1"), target).status(), 500);
  EXPECT_EQ(fetchFile(port("files2"), target).status(), 200) << "other server's requests do not count";
  EXPECT_EQ(fetchFile(port("files1"), target).status(), 500);
  EXPECT_EQ(fetchFile(port("files1"), target).status(), 200);

  ASSERT_EQ(faults("files1", "hang=1&times=1"), "ok\n");
  // A hung request also uses up a count, so the following request is answered.
  EXPECT_EQ(fetchFile(port("files1"), target, "", 200).received, "");
  EXPECT_EQ(fetchFile(port("files1"), target).status(), 200);
}

TEST_F(FileServers, TheLogShowsEachServersRequestsWithTheirRange) {
  const std::string id = linkId("ship-nordkap:1");
  ASSERT_EQ(faults("files1", "hang=1"), "ok\n");
  // The hung request to files1 is made only for the log; its wait is cut to 200 ms.
  fetchFile(port("files1"), "/sendfile.php?id=" + id, "bytes=0-", 200);
  fetchFile(port("files2"), "/sendfile.php?id=" + id, "bytes=4096-");
  const std::string secondary = log("files2");
  // Each listener's log holds only its own requests, with the Range header on a line of its own.
  EXPECT_NE(secondary.find("REQ GET /sendfile.php id=" + id + " 0\n"), std::string::npos) << secondary;
  EXPECT_NE(secondary.find("Range: bytes=4096-\n"), std::string::npos) << secondary;
  EXPECT_EQ(secondary.find("Range: bytes=0-"), std::string::npos) << "files1's request is not in it";
  // A request logged before its reply is sent shows up in the log even though it was never
  // answered.
  EXPECT_NE(log("files1").find("Range: bytes=0-\n"), std::string::npos) << "a hung request is logged";
}

TEST_F(FileServers, ControlRefusesBadFaultRequests) {
  // Only the two file listeners take faults; neither an unknown listener nor the store's https
  // listener is accepted.
  EXPECT_EQ(faults("files3", "down=1").rfind("listener must be", 0), 0u);
  EXPECT_EQ(faults("https", "down=1").rfind("listener must be", 0), 0u);
  EXPECT_EQ(faults("files1", "rate=0"), "rate must be at least 1 byte per second\n");
  // Control changes need POST; a GET on the same path gets 405.
  auto res = server_->control().Get("/control/fileserver?listener=files1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 405);
}

}  // namespace
