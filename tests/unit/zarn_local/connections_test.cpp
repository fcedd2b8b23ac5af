// How the controller holds up against clients that send too much, too
// slowly or nothing at all, over connections of the test's own.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "api_client.h"
#include "raw_client.h"

namespace morva::zarnlocal {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// In the sanitizers' tree their bookkeeping (shadow memory, a quarantine
// of freed blocks) makes the controller's peak of many blocks meaningless.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeaksTell = false;
#else
constexpr bool kPeaksTell = true;
#endif

// Adds requests written out as bytes to the inherited helpers, so a test can cut them short, slow
// them down or make them too large. Signing still goes through SignedRequest.
class ConnectionTest : public ControllerTest {
 protected:
  void StartWithFlags(std::vector<std::string> flags) {
    testing::LocalControllerOptions o;
    o.extraArgs = std::move(flags);
    StartWith(o);
  }

  // The head of a signed request whose body goes in chunks.
  std::string ChunkedHead(const std::string& body, const std::string& target = "/v1/vexas") {
    // The signature is made over the whole body, although the body travels in pieces. The caller
    // sends those pieces after this head.
    auto req = SignedRequest(lc.port(), kAlice, "POST", target, body);
    std::string head = "POST " + target +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(lc.port()) +
                       "\r\nTransfer-Encoding: chunked\r\n";
    for (const auto& [name, value] : req.headers) head += name + ": " + value + "\r\n";
    return head + "\r\n";
  }

  // Writes each part after its length in hex and closes with the empty chunk. Ten bytes with a
  // piece of 7 become chunks of 7 and 3, then 0. The piece must not be 0, or the loop would never
  // advance.
  static std::string Chunked(const std::string& body, size_t piece) {
    std::string out;
    for (size_t pos = 0; pos < body.size(); pos += piece) {
      std::string part = body.substr(pos, piece);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
  }

  // A signed GET as bytes, and its answer over a connection of its own,
  // which gives up after a while instead of waiting for ever.
  std::string SignedGet(const std::string& target) {
    auto req = SignedRequest(lc.port(), kAlice, "GET", target);
    std::string head =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(lc.port()) + "\r\n";
    for (const auto& [name, value] : req.headers) head += name + ": " + value + "\r\n";
    return head + "\r\n";
  }
  HttpAnswer Get(const std::string& target) {
    RawClient c(lc.port());
    c.Send(SignedGet(target));
    return c.ReadAnswer();
  }

  // The most memory the program has held at once.
  size_t PeakBytes() {
    std::ifstream status("/proc/" + std::to_string(lc.pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // VmHWM is the peak resident size that Linux reports in kB, hence the factor of 1024. The
      // label takes up six characters, and stoul skips the blanks after it.
      if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
  }

  std::vector<std::string> VexaNames() {
    std::vector<std::string> names;
    for (const auto& v : Ok("GET", "/v1/vexas")) names.push_back(v["name"]);
    return names;
  }
};

TEST_F(ConnectionTest, ChunkedBodiesAreBoundedLikeOthers) {
  StartWithFlags({"--max-body", "100000"});
  std::string small = R"({"name":"small","mode":"PUBLIC"})";
  RawClient ok(lc.port());
  // The body has 32 bytes, so it goes out as four chunks of 7 and one of 4 and must be put
  // together again before it is parsed.
  ASSERT_TRUE(ok.Send(ChunkedHead(small) + Chunked(small, 7)));
  EXPECT_EQ(ok.ReadAnswer().status, 200);

  std::string big = R"({"name":"big","mode":"PUBLIC","desc":")" + std::string(500000, 'x') + "\"}";
  RawClient c(lc.port());
  // The result is not checked, because the controller may refuse and close before all 500,000
  // bytes are sent.
  c.Send(ChunkedHead(big) + Chunked(big, 16 << 10));
  HttpAnswer a = c.ReadAnswer();
  EXPECT_EQ(a.status, 413);
  EXPECT_EQ(nlohmann::json::parse(a.body)["error"], "RequestEntityTooLarge");
  EXPECT_EQ(a.Header("Connection"), "close");
  // Only the first request may have created anything.
  EXPECT_EQ(VexaNames(), std::vector<std::string>{"small"});
}

TEST_F(ConnectionTest, RefusesAnEndlessChunkedBodyEarlyAndWithLittleMemory) {
  // The default bound, 16 MiB, against 300 MiB offered.
  RawClient c(lc.port());
  // The signature is for "{}", which is never sent. The answer has to come from the size, long
  // before the body could be complete.
  ASSERT_TRUE(c.Send(ChunkedHead("{}")));
  const std::string piece = Chunked(std::string(1 << 20, 'x'), 1 << 20);
  // The cut takes off the five bytes of the closing chunk, so the same text can be sent over and
  // over without ending the body.
  const std::string chunk = piece.substr(0, piece.size() - 5);  // without the last chunk
  // Counts what was handed over until an answer was waiting or a send failed. Bytes still held in
  // socket buffers count too, so this can go well past 16 MiB.
  size_t sent = 0;
  while (sent < (300u << 20) && !c.Readable() && c.Send(chunk)) sent += 1 << 20;
  HttpAnswer a = c.ReadAnswer();
  EXPECT_EQ(a.status, 413);
  // Refused as the bound was passed, not when all had come.
  EXPECT_LT(sent, 100u << 20);
  EXPECT_LT(PeakBytes(), 128u << 20);
  EXPECT_EQ(VexaNames(), std::vector<std::string>{});
}

// Large bodies sent at once are read a few at a time, within the room all
// bodies share; each gets its answer.
TEST_F(ConnectionTest, ManyLargeBodiesShareABoundedRoom) {
  StartWithFlags({"--max-body", "1048576", "--max-body-memory", "4194304"});
  const std::string request =
      "POST /v1/vexas HTTP/1.1\r\nHost: h\r\nContent-Length: 1048576\r\n\r\n" +
      std::string(1 << 20, 'x');
  size_t before = PeakBytes();
  std::vector<int> statuses(40);
  std::vector<std::thread> senders;
  senders.reserve(statuses.size());
  for (int& status : statuses) {
    senders.emplace_back([&] {
      RawClient c(lc.port());
      c.Send(request);
      status = c.ReadAnswer().status;
    });
  }
  for (auto& t : senders) t.join();
  // Unsigned: each is refused once it has all come.
  EXPECT_EQ(statuses, std::vector<int>(statuses.size(), 401));
  // 40 MiB offered, 4 MiB of room, what was read of each and not yet taken.
  if (kPeaksTell) {
    EXPECT_LT(PeakBytes() - before, 12u << 20);
  }
}

// A body of stated length waits, unread, while the room is taken; a
// chunked one that would outgrow what is left is refused.
TEST_F(ConnectionTest, BodiesWaitForRoomOrAreRefused) {
  StartWithFlags({"--max-body", "3145728", "--max-body-memory", "4194304"});
  auto head = [](size_t length) {
    return "POST /v1/vexas HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
  };
  RawClient holder(lc.port());
  ASSERT_TRUE(holder.Send(head(3 << 20)));
  std::this_thread::sleep_for(100ms);
  RawClient waiter(lc.port());
  ASSERT_TRUE(waiter.Send(head(2 << 20)));
  RawClient chunked(lc.port());
  chunked.Send("POST /v1/vexas HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" +
               Chunked(std::string(2 << 20, 'x'), 64 << 10));
  HttpAnswer refused = chunked.ReadAnswer();
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.Header("Retry-After"), "1");
  EXPECT_EQ(nlohmann::json::parse(refused.body, nullptr, false).value("error", ""),
            "ServiceUnavailable");

  std::thread send([&] { waiter.Send(std::string(2 << 20, 'x')); });
  EXPECT_FALSE(waiter.Readable(300ms));
  ASSERT_TRUE(holder.Send(std::string(3 << 20, 'x')));
  EXPECT_EQ(holder.ReadAnswer().status, 401);
  EXPECT_EQ(waiter.ReadAnswer().status, 401);
  send.join();
}

// Clients that ask for a large answer and do not read it hold a piece of
// it each, not all of it; a reader gets all of it in chunks.
TEST_F(ConnectionTest, LargeAnswersAreMadeAsTheyAreTaken) {
  MakeRelease();
  ASSERT_FALSE(lc.SeedLogs(kAlice, "demo", "v1", "z0", 1'000'000));
  const std::string search =
      SignedGet("/v1/vexas/demo/releases/v1/regions/z0/logs/search?size=2000000");
  size_t before = PeakBytes();
  std::vector<std::unique_ptr<RawClient>> readers(8);
  for (auto& r : readers) {
    r = std::make_unique<RawClient>(lc.port());
    ASSERT_TRUE(r->Send(search));
  }
  std::this_thread::sleep_for(500ms);
  // Eight answers of about 150 MB each.
  if (kPeaksTell) {
    EXPECT_LT(PeakBytes() - before, 48u << 20);
  }
  HttpAnswer a = readers[0]->ReadAnswer(30s);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.Header("Transfer-Encoding"), "chunked");
  size_t records = 0;
  for (size_t at = 0; (at = a.body.find("{\"instance_id\":", at)) != std::string::npos; ++at)
    ++records;
  EXPECT_EQ(records, 1'000'000u);
  EXPECT_EQ(a.body.substr(a.body.size() - 2), "]}");

  // An HTTP/1.0 client knows no chunks: the answer ends with the connection.
  std::string old = SignedGet("/v1/vexas/demo/releases/v1/regions/z0/logs/search?size=3");
  old.replace(old.find(" HTTP/1.1\r\n"), 11, " HTTP/1.0\r\n");
  RawClient c10(lc.port());
  ASSERT_TRUE(c10.Send(old));
  std::string all = c10.ReadUntil("", 10s);
  EXPECT_TRUE(c10.ended());
  size_t end = all.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos) << all;
  std::string head = all.substr(0, end);
  EXPECT_NE(head.find("Connection: close"), std::string::npos) << head;
  EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
  EXPECT_EQ(nlohmann::json::parse(all.substr(end + 4))["records"].size(), 3u);
}

// A search over millions of records, one that keeps them all and one that
// keeps none, leaves a cheap request beside it answered at once: in far
// less than a search takes (a handler that held the loop for its search
// made the cheap one wait for much of it), whatever the machine's speed.
TEST_F(ConnectionTest, ACheapRequestBesideAnExpensiveOneIsAnsweredAtOnce) {
  MakeRelease();
  ASSERT_FALSE(lc.SeedLogs(kAlice, "demo", "v1", "z0", 3'000'000));
  const std::string search = "/v1/vexas/demo/releases/v1/regions/z0/logs/search?size=5000000";
  std::atomic<bool> done{false};
  std::mutex mu;
  std::vector<double> searches;  // how long each whole search took, in ms
  std::vector<std::thread> heavy;
  for (const std::string& query : {std::string(""), std::string("&keyword=nowhere")}) {
    heavy.emplace_back([&, query] {
      while (!done) {
        auto start = Clock::now();
        RawClient c(lc.port());
        c.Send(SignedGet(search + query));
        c.ReadAnswer(30s);
        std::lock_guard lock(mu);
        searches.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    });
  }
  std::this_thread::sleep_for(200ms);
  RawClient cheap(lc.port());
  const std::string regions = SignedGet("/v1/regions");
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    auto start = Clock::now();
    ASSERT_TRUE(cheap.Send(regions));
    EXPECT_EQ(cheap.ReadAnswer().status, 200);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::this_thread::sleep_for(20ms);
  }
  done = true;
  for (auto& t : heavy) t.join();
  ASSERT_FALSE(searches.empty());
  std::sort(ms.begin(), ms.end());
  double quickest = *std::min_element(searches.begin(), searches.end());
  EXPECT_LT(ms[10], quickest / 10) << "median " << ms[10] << " ms, slowest " << ms.back()
                                   << " ms, a search " << quickest << " ms";
}

TEST_F(ConnectionTest, HeadsPastTheirBoundsGetTheControllersErrors) {
  std::string headers;
  for (int i = 0; i < 700; ++i)
    headers += "X-Header-" + std::to_string(i) + ": " + std::string(90, 'v') + "\r\n";
  const struct {
    std::string name, request;
    int status;
  } cases[] = {
      {"long target", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {"long header line", "GET / HTTP/1.1\r\nX-A: " + std::string(9000, 'a') + "\r\n\r\n", 431},
      {"70 kB of header lines", "GET / HTTP/1.1\r\n" + headers + "\r\n", 431},
  };
  for (const auto& c : cases) {
    RawClient conn(lc.port());
    conn.Send(c.request);
    HttpAnswer a = conn.ReadAnswer();
    EXPECT_EQ(a.status, c.status) << c.name;
    auto body = nlohmann::json::parse(a.body, nullptr, false);
    EXPECT_EQ(body.value("error", ""), "InvalidArgs") << c.name << ": " << a.body;
    EXPECT_EQ(a.Header("X-Reqid").size(), 16u) << c.name;
    conn.ReadUntil("", 5s);
    EXPECT_TRUE(conn.ended()) << c.name;
  }
  EXPECT_EQ(Get("/v1/regions").status, 200);
}

// Through the real server: what the framing refuses ends the connection
// with the controller's error, and the forms it must accept are answered
// as their origin form would be.
TEST_F(ConnectionTest, FramingIsStrictAndAcceptsTheFormsItMust) {
  const std::string signed_ = SignedGet("/v1/regions");
  const std::string host = "Host: 127.0.0.1:" + std::to_string(lc.port()) + "\r\n";
  std::string absolute = signed_;
  absolute.replace(0, 4, "GET http://127.0.0.1:" + std::to_string(lc.port()));
  const struct {
    std::string name, request;
    int status;
    std::string error;
  } cases[] = {
      {"HTTP/2", "GET /v1/regions HTTP/2.0\r\n" + host + "\r\n", 505, "HTTPVersionNotSupported"},
      {"unknown coding",
       "POST /v1/vexas HTTP/1.1\r\n" + host + "Transfer-Encoding: br, chunked\r\n\r\n", 501,
       "NotImplemented"},
      {"bare CR", "GET /v1/regions HTTP/1.1\r\n" + host + "X-A: 1\rX-B: 2\r\n\r\n", 400,
       "InvalidArgs"},
      {"two Host lines", "GET /v1/regions HTTP/1.1\r\n" + host + host + "\r\n", 400, "InvalidArgs"},
      {"empty line before the request", "\r\n" + signed_, 200, ""},
      {"absolute form", absolute, 200, ""},
  };
  for (const auto& c : cases) {
    RawClient conn(lc.port());
    conn.Send(c.request);
    HttpAnswer a = conn.ReadAnswer();
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    if (c.error.empty()) continue;
    EXPECT_EQ(nlohmann::json::parse(a.body, nullptr, false).value("error", ""), c.error) << c.name;
    conn.ReadUntil("", 5s);
    EXPECT_TRUE(conn.ended()) << c.name;
  }
}

TEST_F(ConnectionTest, SlowAndIdleConnectionsNeverDelayARequest) {
  // Together these are 160 open connections, none of which ever completes a request. If each held
  // a worker from a small pool, none would be left for Get.
  std::vector<std::unique_ptr<RawClient>> slow, idle;
  for (int i = 0; i < 80; ++i) {
    slow.push_back(std::make_unique<RawClient>(lc.port()));
    idle.push_back(std::make_unique<RawClient>(lc.port()));
    ASSERT_TRUE(slow.back()->connected() && idle.back()->connected());
  }
  // Each slow client sends its head a byte every 100 ms.
  std::atomic<bool> done{false};
  // The head lacks its closing blank line, so no slow request is ever finished. At 100 ms a byte
  // its 1033 bytes last over 100 seconds, well beyond the checks below.
  std::thread drip([&] {
    const std::string head = "GET /v1/regions HTTP/1.1\r\nX-Pad: " + std::string(1000, 'p');
    for (size_t i = 0; !done && i < head.size(); ++i) {
      for (auto& c : slow) c->Send(head.substr(i, 1));
      std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(500ms);
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    HttpAnswer a = Get("/v1/regions");
    auto took = Clock::now() - start;
    // EXPECT lets the test reach the join below. Returning from here with the thread still running
    // would end the whole program.
    EXPECT_EQ(a.status, 200);
    EXPECT_LT(took, 1s) << std::chrono::duration<double>(took).count() << " s";
  }
  done = true;
  // The thread uses slow and done by reference, so it must end before they go out of scope.
  drip.join();
}

TEST_F(ConnectionTest, AHeadOrBodyThatDoesNotArriveInTimeEndsTheConnection) {
  StartWithFlags({"--read-timeout", "0.5", "--idle-timeout", "60"});
  const struct {
    std::string name, start, drip;
  } cases[] = {
      {"head sent a byte at a time", "G", "E"},
      {"body that stops", "POST /v1/vexas HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n{}", ""},
      {"chunks sent one at a time",
       "POST /v1/vexas HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n"},
  };
  for (const auto& c : cases) {
    RawClient conn(lc.port());
    auto start = Clock::now();
    conn.Send(c.start);
    // It keeps sending, and is cut off all the same.
    while (!conn.ended() && Clock::now() - start < 10s) {
      if (!c.drip.empty()) conn.Send(c.drip);
      conn.ReadUntil("", 100ms);
    }
    auto took = Clock::now() - start;
    EXPECT_TRUE(conn.ended()) << c.name;
    EXPECT_GE(took, 400ms) << c.name;
    EXPECT_LT(took, 8s) << c.name;
    EXPECT_EQ(conn.ReadUntil("", 0ms).substr(0, 12), "HTTP/1.1 408") << c.name;
  }
  // A connection that sends nothing waits for the idle timeout instead.
  RawClient quiet(lc.port());
  EXPECT_FALSE(quiet.Readable(1s));
}

// Connections that hold every place with heads that never end give way to
// a request that comes whole.
TEST_F(ConnectionTest, HalfSentHeadsGiveWayToAWholeRequest) {
  StartWithFlags({"--max-connections", "50"});
  std::vector<std::unique_ptr<RawClient>> halves(100);
  for (auto& c : halves) {
    c = std::make_unique<RawClient>(lc.port());
    c->Send("GET /v1/regions HTTP/1.1\r\nHost: h\r\n");
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    for (int line = 0; !done; ++line) {
      for (auto& c : halves) c->Send("X-Line-" + std::to_string(line) + ": 1\r\n");
      std::this_thread::sleep_for(200ms);
    }
  });
  std::this_thread::sleep_for(300ms);
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    EXPECT_EQ(Get("/v1/regions").status, 200);
    auto took = Clock::now() - start;
    EXPECT_LT(took, 1s) << std::chrono::duration<double>(took).count() << " s";
  }
  done = true;
  drip.join();
}

TEST_F(ConnectionTest, KeepsAConnectionForRequestsInARowUntilItIdles) {
  StartWithFlags({"--idle-timeout", "0.5"});
  // The same bytes are sent three times, as nothing in the signed request changes from one to the
  // next.
  const std::string request = SignedGet("/v1/regions");
  RawClient c(lc.port());
  ASSERT_TRUE(c.Send(request));
  HttpAnswer first = c.ReadAnswer();
  EXPECT_EQ(first.status, 200);
  // The header is given in whole seconds, so 0.5 is announced as 0.
  EXPECT_EQ(first.Header("Keep-Alive"), "timeout=0");
  // Requests sent back to back are answered in order.
  ASSERT_TRUE(c.Send(request + request));
  EXPECT_EQ(c.ReadAnswer().body, first.body);
  EXPECT_EQ(c.ReadAnswer().body, first.body);
  auto idleFrom = Clock::now();
  c.ReadUntil("", 10s);
  EXPECT_TRUE(c.ended());
  // The controller may begin counting slightly before idleFrom is taken, so the bound stays below
  // the 500 ms of the flag.
  EXPECT_GE(Clock::now() - idleFrom, 400ms);
}

TEST_F(ConnectionTest, SaysContinueBeforeTheBodyIsSent) {
  std::string body = R"({"name":"demo","mode":"PUBLIC"})";
  auto req = SignedRequest(lc.port(), kAlice, "POST", "/v1/vexas", body);
  std::string head = "POST /v1/vexas HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(lc.port()) +
                     "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n";
  for (const auto& [name, value] : req.headers) head += name + ": " + value + "\r\n";
  RawClient c(lc.port());
  // Only the head goes out here. The body waits until the controller has asked for it.
  ASSERT_TRUE(c.Send(head + "\r\n"));
  EXPECT_EQ(c.ReadUntil("\r\n\r\n", 10s), "HTTP/1.1 100 Continue\r\n\r\n");
  // ReadUntil leaves the bytes in place, so the interim answer has to be taken off here before the
  // final one can be read.
  EXPECT_EQ(c.ReadAnswer().status, 100);
  ASSERT_TRUE(c.Send(body));
  EXPECT_EQ(c.ReadAnswer().status, 200);
  EXPECT_EQ(VexaNames(), std::vector<std::string>{"demo"});
}

TEST_F(ConnectionTest, AtTheConnectionLimitTheLongestIdleMakesRoom) {
  StartWithFlags({"--max-connections", "3", "--idle-timeout", "60"});
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<RawClient>(lc.port()));
    // The pauses give the connections clearly different idle times, so it is certain that idle[0]
    // has waited longest.
    std::this_thread::sleep_for(100ms);
  }
  // This opens a fourth connection where three are allowed. It must be served, and idle[0] has to
  // give way for it.
  EXPECT_EQ(Get("/v1/regions").status, 200);
  idle[0]->ReadUntil("", 5s);
  EXPECT_TRUE(idle[0]->ended());
  EXPECT_FALSE(idle[1]->Readable(200ms));
  EXPECT_FALSE(idle[2]->Readable());
}

}  // namespace
}  // namespace morva::zarnlocal
