#include "rpc/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "httpclient/curl_transport.h"
#include "unit/httpclient/test_server.h"
#include "xlog/xlog.h"

namespace morva::rpc {
namespace {

using namespace std::chrono_literals;
using morva::testing::HeaderOf;
using morva::testing::TestServer;

struct Args {
  std::string Name;
  int32_t H = 0;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("name", &Args::Name), json::Field("h", &Args::H));
  }
};

struct Seen {
  std::string method, target, body;
  httplib::Headers headers;
};

// A transport in the chain that cannot cancel and hides what it wraps.
class Opaque final : public http::Transport {
 public:
  explicit Opaque(std::shared_ptr<http::Transport> next) : next_(std::move(next)) {}
  Result<http::ResponsePtr> RoundTrip(http::Request& req) override { return next_->RoundTrip(req); }

 private:
  std::shared_ptr<http::Transport> next_;
};

// Passes requests on and shows its inner transport, as the signer does.
class Wrapper final : public http::Transport {
 public:
  explicit Wrapper(std::shared_ptr<http::Transport> next) : next_(std::move(next)) {}
  Result<http::ResponsePtr> RoundTrip(http::Request& req) override { return next_->RoundTrip(req); }
  http::Transport* NestedObject() override { return next_.get(); }

 private:
  std::shared_ptr<http::Transport> next_;
};

class RpcClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mu);
        seen.push_back({req.method, req.target, req.body, req.headers});
      }
      res.set_header("X-Log", "ctl:1");
      res.set_header("X-Log", "db:2");
      res.set_content(R"({"name":"answer"})", "application/json");
    };
    srv.server.Get("/wait", [this](const httplib::Request&, httplib::Response& res) {
      ++waiting;
      std::unique_lock<std::mutex> lock(mu);
      cv.wait_for(lock, 10s, [this] { return released; });
      res.set_content("{}", "application/json");
    });
    srv.server.Get(".*", record);
    srv.server.Post(".*", record);
    srv.server.Delete(".*", record);
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(mu);
      released = true;
    }
    cv.notify_all();
  }
  Client NewClient(std::shared_ptr<http::Transport> t) {
    return Client(std::make_shared<httpclient::Client>(std::move(t)));
  }
  Seen Last() {
    std::lock_guard<std::mutex> lock(mu);
    return seen.back();
  }

  TestServer srv;
  std::shared_ptr<httpclient::CurlTransport> curl = std::make_shared<httpclient::CurlTransport>();
  Client client = NewClient(std::make_shared<Wrapper>(curl));
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> waiting{0};
  std::vector<Seen> seen;
};

TEST_F(RpcClientTest, StampsTheRequestIdAndTheClientName) {
  xlog::LoggerPtr logger = xlog::Logger::NewDummy();
  ContextPtr ctx = xlog::ContextWithLogger(Context::Background(), logger);

  http::Request req;
  req.url = *http::Url::Parse(srv.Url("/v1/vexas"));
  req.header.Set("X-Reqid", "stale");
  auto resp = client.Do(ctx, req);
  ASSERT_FALSE(resp.err) << resp.err.Text();
  EXPECT_FALSE(resp.value->body->Close());
  EXPECT_EQ(HeaderOf(Last().headers, "X-Reqid"), logger->ReqId());
  EXPECT_EQ(HeaderOf(Last().headers, "User-Agent"), UserAgent);
  // The answer's log entries join the command's trail.
  EXPECT_EQ(logger->Xget(), (std::vector<std::string>{"ctl:1", "db:2"}));

  http::Request own;
  own.url = req.url;
  own.header.Set("User-Agent", "mine/2");
  resp = client.Do(ctx, own);
  ASSERT_FALSE(resp.err) << resp.err.Text();
  EXPECT_FALSE(resp.value->body->Close());
  EXPECT_EQ(HeaderOf(Last().headers, "User-Agent"), "mine/2");
}

TEST_F(RpcClientTest, WithoutALoggerEveryCallHasAnIdOfItsOwn) {
  ASSERT_FALSE(client.Call(nullptr, nullptr, "GET", srv.Url("/a")));
  std::string first = HeaderOf(Last().headers, "X-Reqid");
  ASSERT_FALSE(client.Call(nullptr, nullptr, "GET", srv.Url("/b")));
  std::string second = HeaderOf(Last().headers, "X-Reqid");
  EXPECT_EQ(first.size(), 16u);
  EXPECT_NE(first, second);
}

TEST_F(RpcClientTest, BuildsEachKindOfCall) {
  ContextPtr ctx = Context::Background();
  Args out;
  struct Case {
    std::string method;
    std::function<Error()> call;
    std::string contentType, contentLength, body;
  } cases[] = {
      {"GET", [&] { return client.Call(ctx, &out, "GET", srv.Url("/v1/vexas?a=1")); }, "", "", ""},
      {"DELETE", [&] { return client.Call(ctx, nullptr, "DELETE", srv.Url("/v1/vexas/d")); }, "",
       "", ""},
      // Any other method goes as a form post with an empty body.
      {"POST", [&] { return client.Call(ctx, nullptr, "POST", srv.Url("/v1/vexas/d/apply")); },
       "application/x-www-form-urlencoded", "0", ""},
      {"POST",
       [&] {
         return client.CallWithJson(ctx, &out, "POST", srv.Url("/v1/vexas"), Args{"a<b", 3});
       },
       "application/json", "25", R"({"name":"a\u003cb","h":3})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body);
    out.Name.clear();
    Error err = c.call();
    ASSERT_FALSE(err) << err.Text();
    Seen s = Last();
    EXPECT_EQ(s.method, c.method);
    EXPECT_EQ(HeaderOf(s.headers, "Content-Type"), c.contentType);
    EXPECT_EQ(HeaderOf(s.headers, "Content-Length"), c.contentLength);
    EXPECT_EQ(s.body, c.body);
  }
  EXPECT_EQ(out.Name, "answer");
}

TEST_F(RpcClientTest, BuildingErrorsComeBackUnchanged) {
  Error err = client.Call(nullptr, nullptr, "GET", "/v1/vexas");
  EXPECT_EQ(err.Text(), http::Url::Parse("/v1/vexas").err.Text());
  EXPECT_TRUE(seen.empty());
}

TEST_F(RpcClientTest, ADoneContextSendsNothing) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel();
  EXPECT_TRUE(client.Call(ctx, nullptr, "GET", srv.Url("/v1/vexas")).Is(ErrCanceled));
  EXPECT_TRUE(seen.empty());
}

TEST_F(RpcClientTest, ContextEndingInFlightAbandonsTheRequest) {
  struct Case {
    std::string name;
    std::function<std::pair<ContextPtr, CancelFunc>()> make;
    bool cancelByHand;
    Error want;
  } cases[] = {
      {"cancel", [] { return Context::WithCancel(Context::Background()); }, true, ErrCanceled},
      {"deadline", [] { return Context::WithTimeout(Context::Background(), 150ms); }, false,
       ErrDeadlineExceeded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [ctx, cancel] = c.make();
    std::thread canceller;
    if (c.cancelByHand) {
      canceller = std::thread([&, cancel = cancel] {
        for (int i = 0; i < 1000 && waiting.load() == 0; ++i) std::this_thread::sleep_for(5ms);
        cancel();
      });
    }
    auto start = std::chrono::steady_clock::now();
    Error err = client.Call(ctx, nullptr, "GET", srv.Url("/wait"));
    if (canceller.joinable()) canceller.join();
    EXPECT_TRUE(err.Is(c.want)) << err.Text();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    cancel();
    waiting = 0;
  }
}

TEST_F(RpcClientTest, WithoutACancelerTheCallRunsToItsEnd) {
  Client plain = NewClient(std::make_shared<Opaque>(curl));
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 50ms);
  std::thread releaser([this] {
    std::this_thread::sleep_for(300ms);
    {
      std::lock_guard<std::mutex> lock(mu);
      released = true;
    }
    cv.notify_all();
  });
  Error err = plain.Call(ctx, nullptr, "GET", srv.Url("/wait"));
  releaser.join();
  EXPECT_FALSE(err) << err.Text();
  cancel();
}

TEST(GetRequestCancelerTest, FindsTheCancelerBehindWrappers) {
  auto curl = std::make_shared<httpclient::CurlTransport>();
  Wrapper outer(std::make_shared<Wrapper>(curl));
  EXPECT_EQ(GetRequestCanceler(&outer),
            std::make_pair(static_cast<http::RequestCanceler*>(curl.get()), true));
  Opaque opaque(curl);
  EXPECT_EQ(GetRequestCanceler(&opaque).second, false);
  EXPECT_EQ(GetRequestCanceler(nullptr).second, false);
}

}  // namespace
}  // namespace morva::rpc
