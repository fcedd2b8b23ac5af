#include "httpclient/curl_transport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <utility>

#include "base/io.h"
#include "http/bytes_reader.h"
#include "httpclient/dial_error.h"
#include "support/loopback_server.h"
#include "unit/httpclient/peak_memory.h"
#include "unit/httpclient/test_server.h"

namespace morva::httpclient {
namespace {

using namespace std::chrono_literals;
using morva::testing::HeaderOf;
using morva::testing::LoopbackServer;
using morva::testing::RawServer;
using morva::testing::TestServer;

Result<std::string> ReadAll(http::Body& body) {
  std::string out;
  char buf[7000];  // deliberately not a power of two
  for (;;) {
    auto r = body.Read(buf, sizeof buf);
    out.append(buf, r.value);
    if (r.err.Is(ErrEOF)) return out;
    if (r.err) return Result<std::string>(out, r.err);
  }
}

http::Request Get(const std::string& url) {
  http::Request req;
  req.url = *http::Url::Parse(url);
  return req;
}

Result<std::string> Fetch(http::Transport& t, http::Request& req) {
  auto resp = t.RoundTrip(req);
  if (resp.err) return resp.err;
  auto body = ReadAll(*(*resp)->body);
  EXPECT_FALSE((*resp)->body->Close());
  return body;
}

class CurlTransportTest : public ::testing::Test {
 protected:
  TestServer srv;
  CurlTransport transport;
};

TEST_F(CurlTransportTest, ReusesTheConnectionForTheNextRequest) {
  srv.server.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.remote_port), "text/plain");
  });
  auto first = Get(srv.Url("/port"));
  auto second = Get(srv.Url("/port"));
  auto a = Fetch(transport, first);
  auto b = Fetch(transport, second);
  ASSERT_FALSE(a.err) << a.err.Text();
  ASSERT_FALSE(b.err) << b.err.Text();
  EXPECT_EQ(*a, *b) << "the second request came from another client port";
}

struct Seen {
  std::string method, target, body;
  httplib::Headers headers;
};

TEST_F(CurlTransportTest, SendsExactlyTheRequestItIsGiven) {
  Seen seen;
  auto record = [&seen](const httplib::Request& req, httplib::Response& res) {
    seen = {req.method, req.target, req.body, req.headers};
    res.status = 200;
  };
  srv.server.Get(".*", record);
  srv.server.Post(".*", record);
  srv.server.Put(".*", record);
  srv.server.Delete(".*", record);

  struct Case {
    std::string method, path, contentType, body;
    int64_t length;
    std::string wantLength;  // the Content-Length header, "" for none
  } cases[] = {
      {"GET", "/v1/vexas?b=2&a=1", "", "", 0, ""},
      {"DELETE", "/v1/vexas/demo", "", "", 0, ""},
      {"POST", "/v1/vexas", "application/json", R"({"name":"demo"})", 15, "15"},
      // A bare POST states its empty body and keeps the caller's type.
      {"POST", "/v1/vexas/demo/apply", "application/x-www-form-urlencoded", "", 0, "0"},
      // An unstated length goes out chunked.
      {"PUT", "/put", "text/plain", std::string(100000, 'x'), http::kUnknownLength, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    http::Request req = Get(srv.Url(c.path));
    req.method = c.method;
    req.header.Set("X-Reqid", "abc");
    if (!c.contentType.empty()) req.header.Set("Content-Type", c.contentType);
    if (c.length != 0) req.body = std::make_unique<http::Reader>(c.body);
    req.contentLength = c.length;
    auto got = Fetch(transport, req);
    ASSERT_FALSE(got.err) << got.err.Text();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.target, c.path);
    EXPECT_EQ(seen.body, c.body);
    EXPECT_EQ(HeaderOf(seen.headers, "X-Reqid"), "abc");
    EXPECT_EQ(HeaderOf(seen.headers, "Content-Type"), c.contentType);
    EXPECT_EQ(HeaderOf(seen.headers, "Content-Length"), c.wantLength);
    // Nothing of the library's own: no Accept, no 100-continue handshake.
    EXPECT_EQ(seen.headers.count("Accept"), 0u);
    EXPECT_EQ(seen.headers.count("Expect"), 0u);
  }
}

TEST_F(CurlTransportTest, ReadsBodiesOfEveryFraming) {
  const std::string big(3 << 20, 'b');
  srv.server.Get("/fixed", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "text/plain");
  });
  srv.server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      sink.write("hello ", 6);
      sink.write("world", 5);
      sink.done();
      return true;
    });
  });
  srv.server.Get("/empty",
                 [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  struct Case {
    std::string path, body;
    int64_t length;
  } cases[] = {
      {"/fixed", big, static_cast<int64_t>(big.size())},
      {"/chunked", "hello world", http::kUnknownLength},
      {"/empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    http::Request req = Get(srv.Url(c.path));
    auto resp = transport.RoundTrip(req);
    ASSERT_FALSE(resp.err) << resp.err.Text();
    EXPECT_EQ((*resp)->contentLength, c.length);
    auto body = ReadAll(*(*resp)->body);
    EXPECT_FALSE(body.err) << body.err.Text();
    EXPECT_TRUE(*body == c.body) << body->size() << " bytes";
    EXPECT_FALSE((*resp)->body->Close());
  }
}

TEST_F(CurlTransportTest, HandsOverTheHeadBeforeTheBodyEnds) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  srv.server.Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      sink.write("{\"status\":\"one\"}\n", 17);
      std::unique_lock<std::mutex> lock(mu);
      cv.wait_for(lock, 5s, [&] { return release; });
      sink.write("{\"status\":\"two\"}\n", 17);
      sink.done();
      return true;
    });
  });
  http::Request req = Get(srv.Url("/stream"));
  auto resp = transport.RoundTrip(req);
  ASSERT_FALSE(resp.err) << resp.err.Text();
  EXPECT_EQ((*resp)->statusCode, 200);
  EXPECT_EQ((*resp)->header.Get("Content-Type"), "application/json");
  char buf[64];
  auto first = (*resp)->body->Read(buf, sizeof buf);
  ASSERT_FALSE(first.err);
  EXPECT_EQ(std::string(buf, first.value), "{\"status\":\"one\"}\n");
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  auto rest = ReadAll(*(*resp)->body);
  EXPECT_EQ(*rest, "{\"status\":\"two\"}\n");
  EXPECT_FALSE((*resp)->body->Close());
}

// A server that answers only when released, so a request can be cancelled
// at a known point.
class CancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv.server.Get("/slow-head", [this](const httplib::Request&, httplib::Response& res) {
      WaitForRelease();
      res.set_content("late", "text/plain");
    });
    srv.server.Get("/slow-body", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        sink.write("first", 5);
        WaitForRelease();
        sink.done();
        return true;
      });
    });
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }
  void WaitForRelease() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, 10s, [this] { return released_; });
  }
  // Cancels req from another thread after a short while.
  std::thread CancelSoon(const http::Request& req) {
    return std::thread([this, &req] {
      std::this_thread::sleep_for(100ms);
      transport.CancelRequest(req);
    });
  }

  // Declared before the server, so its handlers never outlive them.
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  TestServer srv;
  CurlTransport transport;
};

TEST_F(CancelTest, AbortsARequestWaitingForItsAnswer) {
  http::Request req = Get(srv.Url("/slow-head"));
  auto start = std::chrono::steady_clock::now();
  std::thread canceller = CancelSoon(req);
  auto resp = transport.RoundTrip(req);
  canceller.join();
  ASSERT_TRUE(resp.err);
  EXPECT_EQ(resp.err.Text(), "Get \"" + srv.Url("/slow-head") + "\": request canceled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(CancelTest, AbortsABodyBeingRead) {
  http::Request req = Get(srv.Url("/slow-body"));
  auto resp = transport.RoundTrip(req);
  ASSERT_FALSE(resp.err) << resp.err.Text();
  std::thread canceller = CancelSoon(req);
  auto body = ReadAll(*(*resp)->body);
  canceller.join();
  EXPECT_EQ(*body, "first");
  EXPECT_TRUE(body.err && body.err.Text().find("request canceled") != std::string::npos)
      << body.err.Text();
  EXPECT_FALSE((*resp)->body->Close());
}

TEST_F(CancelTest, CancellingARequestNotInFlightChangesNothing) {
  srv.server.Get("/quick", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  http::Request req = Get(srv.Url("/quick"));
  transport.CancelRequest(req);
  auto got = Fetch(transport, req);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(*got, "ok");
  transport.CancelRequest(req);
}

TEST(CurlTransportErrors, NameTheRequestAndTheReason) {
  CurlTransport transport;
  int port;
  {
    RawServer gone("");
    port = gone.port();
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/v1/vexas";
  http::Request refused = Get(url);
  auto resp = transport.RoundTrip(refused);
  ASSERT_TRUE(resp.err);
  EXPECT_EQ(resp.err.Text().rfind("Get \"" + url + "\": ", 0), 0u) << resp.err.Text();

  http::Request ftp = Get("ftp://127.0.0.1/x");
  EXPECT_EQ(transport.RoundTrip(ftp).err.Text(), "unsupported protocol scheme \"ftp\"");
}

// A field value that would end its line early is refused before a
// connection is made: nothing of the request reaches the server.
TEST(CurlTransportErrors, RefusesAFieldThatWouldEndItsLineEarly) {
  CurlTransport transport;
  RawServer srv("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  std::string url = "http://127.0.0.1:" + std::to_string(srv.port()) + "/v1/vexas";
  for (const std::string& value : {std::string("Kelvo AK\r\nX-Injected: yes:sig"),
                                   std::string("Kelvo AK\n"), std::string("Kelvo\0AK", 8)}) {
    http::Request req = Get(url);
    req.method = "POST";
    req.header.Set("Authorization", value);
    req.header.Set("Content-Type", "application/json");
    req.body = std::make_unique<http::Reader>("{}");
    req.contentLength = 2;
    auto resp = transport.RoundTrip(req);
    EXPECT_EQ(resp.err.Text(),
              "Post \"" + url + "\": invalid header field value for \"Authorization\"");
  }
  EXPECT_TRUE(srv.heads().empty());
  // The transport is fine for the next request.
  http::Request plain = Get(url);
  plain.header.Set("Authorization", "Kelvo AK:sig");
  auto got = Fetch(transport, plain);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(srv.heads().size(), 1u);
}

// Bodies that end with the connection: complete when no length was stated,
// cut short when one was.
TEST(CurlTransportFraming, ABodyEndingWithTheConnection) {
  struct Case {
    std::string reply, body;
    int64_t length;
    Error err;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\nto the end", "to the end", http::kUnknownLength, ErrEOF},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b", "only ten b", 100,
       ErrUnexpectedEOF},
  };
  CurlTransport transport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    RawServer srv(c.reply);
    http::Request req = Get("http://127.0.0.1:" + std::to_string(srv.port()) + "/");
    auto resp = transport.RoundTrip(req);
    ASSERT_FALSE(resp.err) << resp.err.Text();
    EXPECT_EQ((*resp)->contentLength, c.length);
    std::string got;
    char buf[64];
    Result<size_t> r;
    do {
      r = (*resp)->body->Read(buf, sizeof buf);
      got.append(buf, r.value);
    } while (!r.err);
    EXPECT_EQ(got, c.body);
    EXPECT_TRUE(r.err.Is(c.err)) << r.err.Text();
  }
}

// A peer that sends faster than the body is read is held back: what the
// transport keeps beyond the reader's room stays small.
TEST(CurlTransportFraming, ABodyReadSlowlyIsNotPiledUp) {
  constexpr size_t kBody = 48 << 20;
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
  reply.append(kBody, 'x');
  RawServer srv(std::move(reply));
  CurlTransport transport;
  http::Request req = Get("http://127.0.0.1:" + std::to_string(srv.port()) + "/");
  auto resp = transport.RoundTrip(req);
  ASSERT_FALSE(resp.err) << resp.err.Text();
  // Counted from here: the HTTP library has been loaded.
  morva::testing::PeakRise peak;
  // Give the peer time to fill the connection before each read.
  std::this_thread::sleep_for(50ms);
  size_t got = 0;
  char buf[4096];
  Result<size_t> r;
  for (int reads = 0; !r.err; ++reads) {
    r = (*resp)->body->Read(buf, sizeof buf);
    got += r.value;
    if (reads % 1024 == 0) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(r.err.Is(ErrEOF)) << r.err.Text();
  EXPECT_EQ(got, kBody);
  if (peak.measured()) {
    EXPECT_LT(peak.bytes(), size_t{4} << 20);
  }
}

int DeadPort() {
  RawServer gone("");
  return gone.port();
}

// Sets environment variables for one scope.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::vector<std::pair<std::string, std::string>> vars)
      : vars_(std::move(vars)) {
    for (const auto& [name, value] : vars_) setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : vars_) unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

TEST(CurlTransportProxy, TheProxyChosenHereIsTheOnlyOneUsed) {
  RawServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied");
  TestServer direct;
  direct.server.Get("/x", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("direct", "text/plain");
  });
  const std::string viaProxy = "127.0.0.1:" + std::to_string(proxy.port());
  const std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort());
  {
    // Were libcurl to read these itself, the loopback request would go to
    // the dead port and the far one would bypass the proxy.
    ScopedEnv env({{"http_proxy", dead}, {"all_proxy", dead}, {"no_proxy", "far.example"}});
    TransportOptions options;
    options.proxies = ProxyEnvironment{viaProxy, "", ""};
    CurlTransport transport(options);
    http::Request far = Get("http://far.example/v1/vexas?a=1");
    EXPECT_EQ(*Fetch(transport, far), "proxied");
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_EQ(proxy.heads()[0].rfind(
                  "GET http://far.example/v1/vexas?a=1 HTTP/1.1\r\nHost: far.example\r\n", 0),
              0u)
        << proxy.heads()[0];
    http::Request loopback = Get(direct.Url("/x"));
    EXPECT_EQ(*Fetch(transport, loopback), "direct");
  }
  {
    // Without options the transport takes the variables when it is made.
    ScopedEnv env({{"http_proxy", viaProxy}});
    CurlTransport transport;
    http::Request far = Get("http://far.example/");
    EXPECT_EQ(*Fetch(transport, far), "proxied");
    http::Request loopback = Get(direct.Url("/x"));
    EXPECT_EQ(*Fetch(transport, loopback), "direct");
  }
}

// The host and the path go out as the URL writes them, as they are signed:
// a default port written out, a port's leading zeros, letter case and dot
// segments stay.
TEST(CurlTransportTarget, TheHostAndPathAsTheUrlWritesThem) {
  RawServer srv("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  const std::string port = std::to_string(srv.port());
  struct Case {
    std::string url, line, host;
  } cases[] = {
      {"http://127.0.0.1:0" + port + "/v1/vexas/..", "GET /v1/vexas/.. HTTP/1.1",
       "127.0.0.1:0" + port},
      {"http://LocalHost:" + port + "/v1/./vexas/../x", "GET /v1/./vexas/../x HTTP/1.1",
       "LocalHost:" + port},
      // Through a proxy, the one way to a port 80 here.
      {"http://far.example:80/v1/vexas/.", "GET http://far.example:80/v1/vexas/. HTTP/1.1",
       "far.example:80"},
  };
  TransportOptions options;
  options.proxies = ProxyEnvironment{"127.0.0.1:" + port, "", ""};
  CurlTransport transport(options);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    http::Request req = Get(c.url);
    req.header.Set("Host", "elsewhere.example");  // the URL's host wins
    auto got = Fetch(transport, req);
    ASSERT_FALSE(got.err) << got.err.Text();
    std::string head = srv.heads().back();
    EXPECT_EQ(head.substr(0, head.find("\r\n")), c.line);
    EXPECT_NE(head.find("\r\nHost: " + c.host + "\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("elsewhere"), std::string::npos) << head;
  }
}

TEST(CurlTransportLimits, ThirtySecondsToConnectFiveMinutesOfSilence) {
  EXPECT_EQ(kConnectTimeout, 30s);
  EXPECT_EQ(kStallTimeout, 5min);
  TransportOptions defaults;
  EXPECT_EQ(defaults.connectTimeout, kConnectTimeout);
  EXPECT_EQ(defaults.stallTimeout, kStallTimeout);
}

// Exchanges with a peer that goes quiet, under a stall limit of 300 ms:
// what counts is silence, not how long the whole exchange takes.
TEST(CurlTransportLimits, AStalledExchangeFailsAndASlowOneDoesNot) {
  using Conn = LoopbackServer::Conn;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n";
  struct Case {
    const char* name;
    std::function<void(Conn&)> script;
    bool headArrives;
    std::string body;  // what arrives before the end or the stall
    bool stalls;
    std::chrono::milliseconds readerAway{0};  // between the head and the body
  } cases[] = {
      {"no answer", [](Conn& c) { c.ReadHead(), c.Hold(); }, false, "", true},
      {"the body stops", [&](Conn& c) { c.ReadHead(), c.Write(head + "abc"), c.Hold(); }, true,
       "abc", true},
      {"a drip slower than the limit in all",
       [&](Conn& c) {
         c.ReadHead();
         c.Write(head);
         for (char ch : std::string("abcdef")) c.Pause(100ms), c.Write(std::string(1, ch));
       },
       true, "abcdef", false},
      {"a reader away longer than the limit",
       [&](Conn& c) { c.ReadHead(), c.Write(head + "abc"), c.Pause(100ms), c.Write("def"); }, true,
       "abcdef", false, 600ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer srv(c.script);
    TransportOptions options;
    options.stallTimeout = 300ms;
    CurlTransport transport(options);
    http::Request req = Get(srv.Url("/v1/vexas"));
    const std::string stalled =
        "Get \"" + srv.Url("/v1/vexas") + "\": nothing sent or received for 300ms";
    auto start = std::chrono::steady_clock::now();
    auto resp = transport.RoundTrip(req);
    if (!c.headArrives) {
      EXPECT_EQ(resp.err.Text(), stalled);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
      continue;
    }
    ASSERT_FALSE(resp.err) << resp.err.Text();
    std::this_thread::sleep_for(c.readerAway);
    auto body = ReadAll(*(*resp)->body);
    EXPECT_EQ(body.value, c.body);
    EXPECT_EQ(body.err.Text(), c.stalls ? stalled : "");
  }
}

TEST(CurlTransportLimits, AConnectionNotMadeInTimeFails) {
  // A listener whose queue is full and that never accepts lets a further
  // connection hang in its handshake.
  int port = 0;
  int fd = morva::testing::ListenOnLoopback(port, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  std::vector<int> queued;
  for (int i = 0; i < 4; ++i) {
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // In progress (non-blocking), and left so: the queue fills up.
    (void)connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    queued.push_back(c);
  }
  TransportOptions options;
  options.connectTimeout = 300ms;
  CurlTransport transport(options);
  http::Request req = Get("http://127.0.0.1:" + std::to_string(port) + "/");
  auto start = std::chrono::steady_clock::now();
  auto resp = transport.RoundTrip(req);
  auto took = std::chrono::steady_clock::now() - start;
  for (int c : queued) close(c);
  close(fd);
  ASSERT_TRUE(resp.err);
  // libcurl words it by where the limit struck: "Timeout was reached", or
  // "Connection timeout after 300 ms" once the connect had begun.
  const std::string& text = resp.err.Text();
  EXPECT_TRUE(text.find("Timeout was reached") != std::string::npos ||
              text.find("Connection timeout after") != std::string::npos)
      << text;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 3s);
}

TEST(CurlTransportErrors, AConnectionNotMadeSaysWhatTheSystemSaid) {
  using platform::ConnectFailure;
  const std::string dir = ::testing::TempDir() + "/dial-test-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  // Bound, then left: a socket file nobody listens on.
  const std::string stale = dir + "/stale.sock";
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  struct Case {
    std::string socket, text;
    ConnectFailure failure;
  } cases[] = {
      {dir + "/missing.sock",
       "dial unix " + dir + "/missing.sock: connect: no such file or directory",
       ConnectFailure::kNoSuchEndpoint},
      {stale, "dial unix " + stale + ": connect: connection refused", ConnectFailure::kRefused},
  };
  for (const Case& c : cases) {
    TransportOptions options;
    options.unixSocketPath = c.socket;
    CurlTransport transport(options);
    http::Request req = Get("http://docker/v1.20/version");
    auto resp = transport.RoundTrip(req);
    EXPECT_EQ(resp.err.Text(), "Get \"http://docker/v1.20/version\": " + c.text);
    const auto* dial = resp.err.As<DialError>();
    ASSERT_NE(dial, nullptr) << c.socket;
    EXPECT_EQ(dial->failure(), c.failure) << c.socket;
  }
  unlink(stale.c_str());
  rmdir(dir.c_str());

  // Over TCP the words are libcurl's, the reason the same.
  CurlTransport transport;
  http::Request refused = Get("http://127.0.0.1:" + std::to_string(DeadPort()) + "/");
  auto resp = transport.RoundTrip(refused);
  ASSERT_NE(resp.err.As<DialError>(), nullptr) << resp.err.Text();
  EXPECT_EQ(resp.err.As<DialError>()->failure(), ConnectFailure::kRefused);
}

TEST(CurlTransportUnixSocket, ConnectsToTheSocketAndSendsTheUrlsPath) {
  std::string path = ::testing::TempDir() + "/transport-test.sock";
  RawServer srv("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", path);
  TransportOptions options;
  options.unixSocketPath = path;
  CurlTransport transport(options);
  http::Request req = Get("http://docker/v1.20/version");
  auto got = Fetch(transport, req);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(*got, "ok");
  ASSERT_EQ(srv.heads().size(), 1u);
  EXPECT_EQ(srv.heads()[0].rfind("GET /v1.20/version HTTP/1.1\r\nHost: docker\r\n", 0), 0u)
      << srv.heads()[0];
}

}  // namespace
}  // namespace morva::httpclient
