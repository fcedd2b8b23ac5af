// The app router over real sockets: clients of the test's own on one side,
// small loopback apps on the other.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "apps/router.h"
#include "raw_client.h"
#include "support/loopback_server.h"

namespace morva::apps {
namespace {

using namespace std::chrono_literals;
using testing::HttpAnswer;
using testing::LoopbackServer;
using zarnlocal::RawClient;
using Conn = LoopbackServer::Conn;

std::string Answer(std::string_view body, std::string_view fields = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + std::string(fields) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// An app that answers every request with the same text.
LoopbackServer::Handler Says(const std::string& text) {
  return [text](Conn& c) {
    c.ReadHead();
    c.Write(Answer(text));
  };
}

// A port nothing listens on any more.
uint16_t DeadPort() {
  int port = 0;
  int fd = testing::ListenOnLoopback(port, 1);
  ::close(fd);
  return static_cast<uint16_t>(port);
}

// A pattern that shows a byte lost, doubled or moved.
std::string Pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return out;
}

class AppRouterTest : public ::testing::Test {
 protected:
  void Start(const AppRouterOptions& options = {}) {
    router_ = std::make_unique<AppRouter>(options, [this](const std::string& vexa) {
      std::lock_guard<std::mutex> lock(mutex_);
      return ports_[vexa];
    });
    auto bound = router_->Bind("127.0.0.1", 0);
    ASSERT_FALSE(bound.err) << bound.err.Text();
    port_ = bound.value;
    router_->Start();
  }
  void SetPorts(const std::string& vexa, std::vector<uint16_t> ports) {
    std::lock_guard<std::mutex> lock(mutex_);
    ports_[vexa] = std::move(ports);
  }
  std::string Host(const std::string& vexa) const {
    return vexa + ".localhost:" + std::to_string(port_);
  }
  std::string GetHead(const std::string& vexa, const std::string& target = "/") const {
    return "GET " + target + " HTTP/1.1\r\nHost: " + Host(vexa) + "\r\n\r\n";
  }
  HttpAnswer Get(const std::string& vexa) {
    RawClient c(port_);
    c.Send(GetHead(vexa));
    return c.ReadAnswer();
  }

  std::unique_ptr<AppRouter> router_;
  int port_ = 0;

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<uint16_t>> ports_;
};

TEST_F(AppRouterTest, TakesTheRunningInstancesInTurn) {
  LoopbackServer one(Says("one")), two(Says("two"));
  Start();
  SetPorts("web", {static_cast<uint16_t>(one.port()), static_cast<uint16_t>(two.port())});
  std::vector<std::string> bodies(4);
  for (auto& body : bodies) body = Get("web").body;
  EXPECT_EQ(bodies, (std::vector<std::string>{"one", "two", "one", "two"}));
}

TEST_F(AppRouterTest, AnswersItselfWhenNoInstanceCanTakeTheRequest) {
  LoopbackServer up(Says("up"));
  Start();
  SetPorts("down", {DeadPort()});
  SetPorts("half", {DeadPort(), static_cast<uint16_t>(up.port())});
  const struct {
    std::string name, request;
    int status;
    std::string body;
    bool closes;
  } cases[] = {
      {"a vexa without running instances", GetHead("idle"), 503,
       "vexa idle has no running instance\n", false},
      {"an address for host",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n", 503,
       "no app here: ask for http://<vexa>.localhost:<port>/\n", false},
      {"another domain", "GET / HTTP/1.1\r\nHost: example.com\r\n\r\n", 503,
       "no app here: ask for http://<vexa>.localhost:<port>/\n", false},
      {"no host at all", "GET / HTTP/1.0\r\n\r\n", 503,
       "no app here: ask for http://<vexa>.localhost:<port>/\n", true},
      {"an instance that takes no connection", GetHead("down"), 502,
       "no instance of vexa down takes connections\n", false},
      {"a request the router cannot read", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400,
       "the request cannot be read\n", true},
      // The body is left unread: the connection ends after the answer.
      {"a body the router does not read",
       "PUT / HTTP/1.1\r\nHost: idle.localhost\r\nContent-Length: 300000\r\n\r\n" +
           std::string(300000, 'x'),
       503, "vexa idle has no running instance\n", true},
  };
  for (const auto& c : cases) {
    RawClient client(port_);
    client.Send(c.request);
    HttpAnswer a = client.ReadAnswer();
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(a.body, c.body) << c.name;
    EXPECT_EQ(a.Header("Content-Type"), "text/plain; charset=utf-8") << c.name;
    EXPECT_EQ(a.Header("Connection") == "close", c.closes) << c.name;
  }
  // An instance that is gone is passed over for the next one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get("half").body, "up");
}

// To a HEAD the router's own answer is its head alone, with the length
// of the text a GET gets; what follows on the connection is answered in full.
TEST_F(AppRouterTest, AHeadGetsTheHeadOfTheRoutersOwnAnswer) {
  Start();
  RawClient c(port_);
  c.Send("HEAD / HTTP/1.1\r\nHost: " + Host("idle") + "\r\n\r\n");
  const std::string head = c.ReadUntil("\r\n\r\n", 10s);
  EXPECT_EQ(head.rfind("HTTP/1.1 503 ", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Length: 34\r\n"), std::string::npos) << head;
  c.Send("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n");
  const std::string& both = c.ReadUntil("", 10s);
  EXPECT_EQ(both.substr(head.size()).rfind("HTTP/1.1 400 ", 0), 0u) << both;
  EXPECT_TRUE(both.ends_with("\r\n\r\nthe request cannot be read\n")) << both;
}

TEST_F(AppRouterTest, AnInstanceThatFailsTheRequestGives502Or504) {
  const struct {
    std::string name;
    LoopbackServer::Handler app;
    int status;
  } cases[] = {
      {"closes without an answer", [](Conn& c) { c.ReadHead(); }, 502},
      {"answers no HTTP", [](Conn& c) { c.ReadHead(), c.Write("SSH-2.0-OpenSSH\r\n"); }, 502},
      {"gives lengths that disagree",
       [](Conn& c) {
         c.ReadHead(), c.Write("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n");
       },
       502},
      {"switches protocols unasked",
       [](Conn& c) { c.ReadHead(), c.Write("HTTP/1.1 101 Switching Protocols\r\n\r\n"); }, 502},
      {"sends interim answers for ever",
       [](Conn& c) {
         c.ReadHead();
         while (c.Write("HTTP/1.1 103 Early Hints\r\n\r\n")) {
         }
       },
       502},
      {"never answers", [](Conn& c) { c.ReadHead(), c.Hold(); }, 504},
  };
  AppRouterOptions o;
  o.appTimeout = 200ms;
  Start(o);
  for (const auto& c : cases) {
    LoopbackServer app(c.app);
    SetPorts("web", {static_cast<uint16_t>(app.port())});
    HttpAnswer a = Get("web");
    EXPECT_EQ(a.status, c.status) << c.name;
  }
}

TEST_F(AppRouterTest, TellsTheAppWhoAskedAndKeepsTheConnectionsFieldsApart) {
  std::mutex m;
  std::string seen;
  LoopbackServer app([&](Conn& c) {
    std::string head = c.ReadHead();
    std::string body = c.ReadUntil("0\r\n\r\n");
    {
      std::lock_guard<std::mutex> lock(m);
      seen = head + body;
    }
    c.Write(
        "HTTP/1.1 200 OK\r\nConnection: close, X-Secret\r\nX-Secret: 1\r\n"
        "Keep-Alive: timeout=1\r\nContent-Length: 2\r\n\r\nok");
  });
  Start();
  SetPorts("web", {static_cast<uint16_t>(app.port())});
  RawClient c(port_);
  c.Send("POST /upload?x=1 HTTP/1.1\r\nHost: " + Host("web") +
         "\r\nConnection: X-Hop\r\nX-Hop: 1\r\nX-Forwarded-For: 198.51.100.1\r\n"
         "Transfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(c.ReadAnswer().status, 100);
  c.Send("3\r\nabc\r\n4;x=y\r\ndefg\r\n0\r\nX-Trailer: t\r\n\r\n");
  HttpAnswer a = c.ReadAnswer();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "ok");
  EXPECT_EQ(a.Header("X-Secret"), "");
  EXPECT_EQ(a.Header("Keep-Alive"), "");
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(seen, "POST /upload?x=1 HTTP/1.1\r\nHost: " + Host("web") +
                      "\r\nTransfer-Encoding: chunked\r\n"
                      "X-Forwarded-For: 198.51.100.1, 127.0.0.1\r\n"
                      "X-Forwarded-Host: " +
                      Host("web") +
                      "\r\nX-Forwarded-Proto: http\r\nConnection: close\r\n\r\n"
                      "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n");
}

TEST_F(AppRouterTest, KeepsTheClientsConnectionForRequestsBackToBack) {
  std::atomic<int> served{0};
  LoopbackServer app([&](Conn& c) {
    std::string head = c.ReadHead();
    int n = ++served;
    // The second answer goes to the connection's end, as HTTP/1.0 apps do.
    if (n == 2) {
      c.Write("HTTP/1.0 200 OK\r\n\r\nsecond");
    } else {
      c.Write(Answer(head.substr(0, head.find(' ')) + " " + std::to_string(n)));
    }
  });
  Start();
  SetPorts("web", {static_cast<uint16_t>(app.port())});
  RawClient c(port_);
  c.Send(GetHead("web") + GetHead("web") + "POST / HTTP/1.1\r\nHost: " + Host("web") +
         "\r\nContent-Length: 0\r\n\r\n");
  HttpAnswer first = c.ReadAnswer(), second = c.ReadAnswer(), third = c.ReadAnswer();
  EXPECT_EQ(first.body, "GET 1");
  EXPECT_EQ(second.body, "second");
  EXPECT_EQ(second.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(third.body, "POST 3");
  EXPECT_FALSE(c.ended());
}

// Were the answer held whole before it went on, the client would never
// see its first half: the app sends the second only once it has.
TEST_F(AppRouterTest, PassesAnAnswerOnAsItComes) {
  // Its end is a text the pattern never holds.
  const std::string half = Pattern(4 << 20) + "<half>";
  std::atomic<bool> firstHalfSeen{false};
  LoopbackServer app([&](Conn& c) {
    c.ReadHead();
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(2 * half.size()) + "\r\n\r\n");
    c.Write(half);
    while (!firstHalfSeen) c.Pause(5ms);
    c.Write(half);
  });
  Start();
  SetPorts("web", {static_cast<uint16_t>(app.port())});
  RawClient c(port_);
  c.Send(GetHead("web"));
  const std::string& got = c.ReadUntil("<half>", 30s);
  ASSERT_GE(got.size(), half.size()) << "the first half did not come on its own";
  firstHalfSeen = true;
  HttpAnswer a = c.ReadAnswer(30s);
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.body == half + half) << a.body.size();
}

// The same for an upload: the client sends the second half only once the
// app has read the first.
TEST_F(AppRouterTest, PassesAnUploadOnAsItComes) {
  // The app reads a byte at a time: a smaller half than the answer's.
  const std::string half = Pattern(512 << 10) + "<half>";
  std::atomic<bool> firstHalfRead{false};
  std::atomic<size_t> bodyBytes{0};
  LoopbackServer app([&](Conn& c) {
    c.ReadHead();
    std::string body = c.ReadUntil("<half>");
    firstHalfRead = true;
    body += c.ReadUntil("<half>");
    bodyBytes = body == half + half ? body.size() : 0;
    c.Write(Answer("got it"));
  });
  Start();
  SetPorts("web", {static_cast<uint16_t>(app.port())});
  RawClient c(port_);
  c.Send("PUT /file HTTP/1.1\r\nHost: " + Host("web") +
         "\r\nContent-Length: " + std::to_string(2 * half.size()) + "\r\n\r\n" + half);
  for (int i = 0; i < 3000 && !firstHalfRead; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(firstHalfRead) << "the first half did not reach the app on its own";
  c.Send(half);
  HttpAnswer a = c.ReadAnswer(30s);
  EXPECT_EQ(a.body, "got it");
  EXPECT_EQ(bodyBytes, 2 * half.size());
}

TEST_F(AppRouterTest, ALargeAnswerWithoutLengthReachesBothKindsOfClient) {
  const std::string body = Pattern(48 << 20);
  LoopbackServer app([&](Conn& c) {
    c.ReadHead();
    c.Write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    for (size_t pos = 0; pos < body.size(); pos += 1 << 20) c.Write(body.substr(pos, 1 << 20));
  });
  Start();
  SetPorts("big", {static_cast<uint16_t>(app.port())});
  HttpAnswer chunked = Get("big");
  EXPECT_EQ(chunked.Header("Transfer-Encoding"), "chunked");
  EXPECT_TRUE(chunked.body == body) << chunked.body.size();

  RawClient old(port_);
  old.Send("GET / HTTP/1.0\r\nHost: " + Host("big") + "\r\n\r\n");
  const std::string& got = old.ReadUntil("", 30s);
  ASSERT_TRUE(old.ended());
  size_t end = got.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_NE(got.find("Connection: close"), std::string::npos);
  EXPECT_TRUE(got.compare(end + 4, std::string::npos, body) == 0) << got.size() - end - 4;
}

TEST_F(AppRouterTest, AnAnswerCutShortIsCutShortForTheClient) {
  LoopbackServer app([](Conn& c) {
    c.ReadHead();
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.\n");
  });
  Start();
  SetPorts("web", {static_cast<uint16_t>(app.port())});
  RawClient c(port_);
  c.Send(GetHead("web"));
  const std::string& got = c.ReadUntil("", 10s);
  EXPECT_TRUE(c.ended());
  EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
  EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), "only ten.\n");
}

// Connections that hold their place and ask nothing do not keep a new
// one out: at the limit the one waiting longest for a request gives way.
TEST_F(AppRouterTest, AtTheLimitAnIdleConnectionMakesRoom) {
  AppRouterOptions o;
  o.maxConnections = 2;
  o.idleTimeout = 60s;
  Start(o);
  RawClient first(port_), second(port_);
  for (RawClient* c : {&first, &second}) {
    c->Send(GetHead("idle"));
    ASSERT_EQ(c->ReadAnswer().status, 503);
  }
  RawClient third(port_);
  third.Send(GetHead("idle"));
  EXPECT_EQ(third.ReadAnswer().status, 503);
  for (int i = 0; i < 1000 && !first.Readable(10ms) && !second.Readable(10ms); ++i) {
  }
  first.ReadUntil("", 10ms);
  second.ReadUntil("", 10ms);
  EXPECT_NE(first.ended(), second.ended());
}

TEST_F(AppRouterTest, StopEndsConnectionsThatWaitOnAnApp) {
  LoopbackServer app([](Conn& c) { c.ReadHead(), c.Hold(); });
  Start();
  SetPorts("web", {static_cast<uint16_t>(app.port())});
  RawClient c(port_);
  c.Send(GetHead("web"));
  ASSERT_FALSE(c.Readable(100ms));
  router_->Stop();
  c.ReadUntil("", 10s);
  EXPECT_TRUE(c.ended());
}

}  // namespace
}  // namespace morva::apps
