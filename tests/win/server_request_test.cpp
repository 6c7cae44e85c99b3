// ServerRequest against storesim: what goes on the wire and what comes back.
#include <atomic>
#include <memory>
#include <thread>

#include "agent_fixture.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "net/store_exchange.h"
#include "silent_server.h"
#include "sim_control.h"

namespace {

class ServerRequestTest : public AgentTest {
 protected:
  std::unique_ptr<ServerRequest> Post(const std::string& path, const std::string& body) {
    auto request = std::make_unique<ServerRequest>();
    request->secure = 1;
    request->SetUrl(StoreUrl(true, path));
    request->SetBody(body);
    EXPECT_EQ(request->Perform(), ServerRequest::kDone);
    return request;
  }
};

TEST_F(ServerRequestTest, ReplyIsKeptByteForByte) {
  const struct {
    const char* name;
    std::string reply;
  } cases[] = {
      {"empty", ""},
      {"one chunk exactly", std::string(10240, 'x')},
      {"NUL bytes", std::string("a\0b\0\0c", 6)},
      {"every byte value",
       [] {
         std::string all;
         for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
         return all;
       }()},
      {"20 MB", std::string(20 * 1024 * 1024, '\x01')},
  };
  for (const auto& c : cases) {
    sim::Script("/echo.asp", "", c.reply);
    const auto request = Post("/echo.asp", "a=1");
    EXPECT_EQ(request->response.size(), c.reply.size()) << c.name;
    EXPECT_TRUE(request->response == c.reply) << c.name;
    EXPECT_EQ(request->receivedBytes, static_cast<std::int64_t>(c.reply.size())) << c.name;
    EXPECT_EQ(request->hasData, c.reply.empty() ? 0 : 1) << c.name;
  }
}

TEST_F(ServerRequestTest, SecureRequestIsAFormPost) {
  sim::Script("/form.asp", "", "ok");
  const std::string body = "action=test&x=a%26b&y=+";
  Post("/form.asp", body);
  const auto log = sim::Log("/form.asp");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body, body);
  EXPECT_EQ(log[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(log[0].Header("User-Agent"), "Kestrum 3/0");
  EXPECT_EQ(log[0].Header("Connection"), "close");
}

TEST_F(ServerRequestTest, PlainRequestIsAGetWithTheFormHeader) {
  sim::Script("/plain.asp", "", "plain reply");
  ServerRequest request;
  request.SetUrl(StoreUrl(false, "/plain.asp"));
  ASSERT_EQ(request.Perform(), ServerRequest::kDone);
  EXPECT_EQ(request.ResponseText(), "plain reply");
  const auto log = sim::Log("/plain.asp");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].body, "");
  EXPECT_EQ(log[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(ServerRequestTest, PerformStartsFromAnEmptyReply) {
  sim::Script("/twice.asp", "", "first", 1);
  sim::Script("/twice.asp", "", "", 1);
  ServerRequest request;
  request.secure = 1;
  request.SetUrl(StoreUrl(true, "/twice.asp"));
  request.Perform();
  EXPECT_EQ(request.response, "first");
  request.Perform();
  EXPECT_EQ(request.response, "");
  EXPECT_EQ(request.receivedBytes, 0);
  EXPECT_EQ(request.hasData, 0);
}

TEST_F(ServerRequestTest, AddressIsCutTo255Characters) {
  const std::string prefix = StoreUrl(true, "/");
  const std::string path = "/" + std::string(400, 'p');
  ServerRequest request;
  request.secure = 1;
  request.SetUrl(StoreUrl(true, path));
  EXPECT_EQ(std::string(request.url).size(), 255u);
  request.Perform();
  const auto log = sim::Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].path, path.substr(0, 255 - prefix.size() + 1));
}

// The exchange every store operation makes: the caller's body on the wire
// as it stands, the reply whole, and a reply over the caller's cap as none.
TEST_F(ServerRequestTest, StoreExchangeSendsTheBodyAndTakesTheReply) {
  const struct {
    const char* name;
    StoreScheme scheme;
    const char* method;
    std::string body;
    std::string reply;
    std::int64_t cap;
    int result;
  } cases[] = {
      {"secure post", StoreScheme::kSecurePost, "POST", "action=purchase&ccnum=4111111111111111",
       std::string("approved|\0|1", 12), kMaxReplyBytes, ServerRequest::kDone},
      {"plain get with a form", StoreScheme::kPlainGet, "GET", "qs=2&action=qsnotify", "12 A notice.",
       kMaxReplyBytes, ServerRequest::kDone},
      {"reply over the cap", StoreScheme::kPlainGet, "GET", "", std::string(2048, 'p'), 1024,
       ServerRequest::kReplyTooLong},
  };
  for (const auto& c : cases) {
    sim::Script("/exchange.asp", "", c.reply);
    const StoreReply reply = ExchangeWithStore(c.scheme, "/exchange.asp", c.body, c.cap);
    const bool taken = c.result == ServerRequest::kDone;
    EXPECT_EQ(reply.result, c.result) << c.name;
    EXPECT_EQ(reply.Done(), taken) << c.name;
    EXPECT_TRUE(reply.text == (taken ? c.reply : std::string())) << c.name;
    EXPECT_EQ(reply.receivedBytes, taken ? static_cast<std::int64_t>(c.reply.size()) : 0) << c.name;
    const auto log = sim::Log("/exchange.asp");
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_EQ(log.back().method, c.method) << c.name;
    EXPECT_EQ(log.back().body, c.body) << c.name;
  }
}

TEST_F(ServerRequestTest, DroppedConnectionEndsTheReadWithoutHanging) {
  sim::Drop("/drop.asp", "");
  const auto request = Post("/drop.asp", "");
  EXPECT_LT(request->response.size(), 100u);
}

TEST_F(ServerRequestTest, UnreachableServerGivesAnEmptyReply) {
  ServerRequest request;
  request.secure = 1;
  request.SetUrl("https://localhost:1/nothing.asp");
  EXPECT_EQ(request.Perform(), ServerRequest::kDone);
  EXPECT_EQ(request.receivedBytes, 0);
  EXPECT_EQ(request.hasData, 0);
}

// Runs one exchange on a thread of its own; false when it has not ended
// within limitMs (the server is then stopped, which ends it).
bool EndsWithin(ServerRequest& request, SilentServer& server, int& result, DWORD limitMs) {
  std::atomic<bool> ended{false};
  std::thread exchange([&] {
    result = request.Perform();
    ended = true;
  });
  const ULONGLONG deadline = GetTickCount64() + limitMs;
  while (!ended && GetTickCount64() < deadline) Sleep(10);
  const bool inTime = ended;
  server.Stop();
  exchange.join();
  return inTime;
}

// The exchange's time-out, shortened for one test.
struct ShortExchangeTimeout {
  explicit ShortExchangeTimeout(unsigned long milliseconds) { SetStoreExchangeTimeout(milliseconds); }
  ~ShortExchangeTimeout() { SetStoreExchangeTimeout(0); }
};

// Without time-outs of its own, Wine's WinINet waits on such a server for
// good (measured: more than 120 s). Over HTTPS this Wine waits in the TLS
// handshake, which no time-out bounds (nor does closing the request from
// another thread end it), so the exchange tried here is the plain one.
TEST_F(ServerRequestTest, StoreThatNeverAnswersEndsTheExchangeWithAnEmptyReply) {
  EXPECT_EQ(StoreExchangeTimeout(), kStoreExchangeTimeoutMs);
  const ShortExchangeTimeout shortTimeout(300);
  SilentServer server;
  ServerRequest request;
  request.SetUrl(server.Url(false, "/v7udizaduv1.asp"));
  request.SetBody("qs=2&action=qsnotify&vendorid=calder");
  int result = -1;
  // The limit only catches a hang; it is far above the time-out.
  EXPECT_TRUE(EndsWithin(request, server, result, 20000));
  EXPECT_EQ(request.response, "");
  EXPECT_EQ(request.receivedBytes, 0);
  EXPECT_EQ(request.hasData, 0);
}

// Once the TLS handshake is done, the time-outs hold over HTTPS too: a store
// that reads the request and never answers ends the exchange.
TEST_F(ServerRequestTest, StoreThatNeverAnswersOverHttpsEndsTheExchange) {
  const ShortExchangeTimeout shortTimeout(300);
  sim::Hang("/v7udizaduv1.asp", "getpurchases");
  ServerRequest request;
  request.secure = 1;
  request.SetUrl(StoreUrl(true, "/v7udizaduv1.asp"));
  request.SetBody("action=getpurchases&email=pilot@example.com&password=Tailwind88&vendorid=calder");
  const DWORD started = GetTickCount();
  request.Perform();
  // Far below storesim's own 30 s deadline, which would end it too.
  EXPECT_LT(GetTickCount() - started, 15000u);
  EXPECT_EQ(request.response, "");
  EXPECT_EQ(request.hasData, 0);
}

// The connection closes after part of the announced length: a reply that
// reads like a whole one ("success|19.9" of "success|19.95") is a failure.
TEST_F(ServerRequestTest, ReplyCutShortOfItsLengthIsAFailure) {
  for (const bool secure : {true, false}) {
    sim::DropAfter(secure ? "https" : "http", "/cut.asp", 200, {}, "success|19.9", 100);
    ServerRequest request;
    request.secure = secure ? 1 : 0;
    request.SetUrl(StoreUrl(secure, "/cut.asp"));
    EXPECT_EQ(request.Perform(), ServerRequest::kReadFailed) << secure;
    EXPECT_TRUE(request.response.empty()) << secure;
    EXPECT_EQ(request.hasData, 0) << secure;
  }
}

TEST_F(ServerRequestTest, ReplyLongerThanTheCapIsAFailureNotACutReply) {
  const std::string reply(100 * 1024, 'r');
  const struct {
    std::int64_t cap;
    int result;
    std::string response;
  } cases[] = {
      {100 * 1024, ServerRequest::kDone, reply},
      {100 * 1024 - 1, ServerRequest::kReplyTooLong, ""},
      {1000, ServerRequest::kReplyTooLong, ""},
  };
  for (const auto& c : cases) {
    sim::Script("/long.asp", "", reply);
    ServerRequest request;
    request.secure = 1;
    request.maxReplyBytes = c.cap;
    request.SetUrl(StoreUrl(true, "/long.asp"));
    EXPECT_EQ(request.Perform(), c.result) << c.cap;
    EXPECT_TRUE(request.response == c.response) << c.cap;
    EXPECT_EQ(request.receivedBytes, static_cast<std::int64_t>(c.response.size())) << c.cap;
    EXPECT_EQ(request.hasData, c.response.empty() ? 0 : 1) << c.cap;
  }
  EXPECT_EQ(ServerRequest().maxReplyBytes, kMaxReplyBytes);
}

}  // namespace
