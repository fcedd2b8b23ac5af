// Handlers on workers: a slow one holds only its own connection, readers
// beside a writer see each change whole, pipelined requests keep their
// order, a full queue answers 503, and a stop under load ends cleanly.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "api_client.h"
#include "raw_client.h"

namespace morva::zarnlocal {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// A registry that takes connections and never answers: a handler that asks
// it waits for its 2 s limit.
class SilentRegistry {
 public:
  SilentRegistry() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "no listening socket for the registry";
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SilentRegistry() { ::close(fd_); }
  SilentRegistry(const SilentRegistry&) = delete;
  SilentRegistry& operator=(const SilentRegistry&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

class WorkersTest : public ControllerTest {
 protected:
  void StartWithFlags(std::vector<std::string> flags, std::string stateFile = "") {
    opts.extraArgs = std::move(flags);
    opts.stateFile = std::move(stateFile);
    (void)lc.Stop();
    StartWith(opts);
  }

  std::string Signed(const std::string& method, const std::string& target,
                     const std::string& body = "") {
    return SignedFor(lc.port(), method, target, body);
  }
  // For threads that run while the controller stops (and forgets its port).
  static std::string SignedFor(int port, const std::string& method, const std::string& target,
                               const std::string& body = "") {
    auto req = SignedRequest(port, kAlice, method, target, body);
    std::string head = method + " " + target +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& [name, value] : req.headers) head += name + ": " + value + "\r\n";
    return head + "\r\n" + body;
  }

  static std::string Register(const std::string& name) {
    return R"({"name":")" + name + R"(","mode":"PUBLIC"})";
  }

  std::vector<std::string> Names(const std::string& body) {
    std::vector<std::string> names;
    auto list = Json::parse(body, nullptr, false);
    if (!list.is_array()) return {"<not a list: " + body + ">"};
    for (const auto& v : list) names.push_back(v["name"]);
    return names;
  }

  testing::LocalControllerOptions opts;
};

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A handler that waits on a registry that never answers leaves cheap
// requests on other connections answered at once, reads and changes: in
// far less than the slow one takes, measured beside it. (Asking the
// registry with the store held made the changes wait for it.)
TEST_F(WorkersTest, ASlowHandlerHoldsOnlyItsOwnConnection) {
  SilentRegistry registry;
  StartWithFlags({"--registry-api", registry.Url()});
  double slow = 0;
  std::thread asker([&] {
    auto start = Clock::now();
    RawClient c(lc.port());
    c.Send(Signed("GET", "/v1/images"));
    EXPECT_EQ(c.ReadAnswer(10s).status, 502);
    slow = MsSince(start);
  });
  std::this_thread::sleep_for(100ms);
  RawClient cheap(lc.port());
  std::vector<double> ms;
  for (int i = 0; i < 10; ++i) {
    auto start = Clock::now();
    ASSERT_TRUE(cheap.Send(i % 2 ? Signed("GET", "/v1/regions")
                                 : Signed("POST", "/v1/vexas", Register("c" + std::to_string(i)))));
    EXPECT_EQ(cheap.ReadAnswer().status, 200);
    ms.push_back(MsSince(start));
  }
  asker.join();
  std::sort(ms.begin(), ms.end());
  EXPECT_LT(ms.back(), slow / 10) << "slowest cheap " << ms.back() << " ms, the slow one " << slow
                                  << " ms";
}

// A worker sends its answer itself; a connection reset meanwhile keeps its
// descriptor until the worker is done, so that the next connection, given
// a descriptor in the meantime, never gets the answer meant for the first.
TEST_F(WorkersTest, AnAnswerForAResetConnectionGoesToNoOther) {
  SilentRegistry registry;
  StartWithFlags({"--registry-api", registry.Url()});
  {
    RawClient gone(lc.port());
    ASSERT_TRUE(gone.Send(Signed("GET", "/v1/images")));
    std::this_thread::sleep_for(200ms);  // with a worker, which waits on the registry
    gone.Reset();
  }
  std::this_thread::sleep_for(200ms);  // the reset seen by the server
  RawClient next(lc.port());
  // Past the registry's limit, when the first answer is made.
  for (auto start = Clock::now(); MsSince(start) < 3000;) {
    ASSERT_TRUE(next.Send(Signed("GET", "/v1/regions")));
    auto a = next.ReadAnswer();
    ASSERT_EQ(a.status, 200) << a.body;
    std::this_thread::sleep_for(100ms);
  }
}

// One worker busy, one request waiting: the next is refused at once with
// the controller's 503, and the server takes requests again afterwards.
TEST_F(WorkersTest, PastTheQueueARequestGets503) {
  SilentRegistry registry;
  StartWithFlags({"--registry-api", registry.Url(), "--workers", "1", "--queue", "1"});
  RawClient busy(lc.port()), waiting(lc.port()), refused(lc.port());
  ASSERT_TRUE(busy.Send(Signed("GET", "/v1/images")));
  std::this_thread::sleep_for(200ms);  // taken by the worker
  ASSERT_TRUE(waiting.Send(Signed("GET", "/v1/images")));
  std::this_thread::sleep_for(200ms);  // in the queue
  ASSERT_TRUE(refused.Send(Signed("GET", "/v1/regions")));
  auto a = refused.ReadAnswer(1s);
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.Header("Retry-After"), "1");
  EXPECT_EQ(Json::parse(a.body, nullptr, false).value("error", ""), "ServiceUnavailable") << a.body;
  EXPECT_EQ(busy.ReadAnswer().status, 502);
  EXPECT_EQ(waiting.ReadAnswer().status, 502);
  ASSERT_TRUE(refused.Send(Signed("GET", "/v1/regions")));
  EXPECT_EQ(refused.ReadAnswer().status, 200);
}

// Readers side by side with a writer that registers v0, v1, ... in turn
// each see a whole prefix of them, never fewer than were acknowledged
// before they asked and never a list that goes back.
TEST_F(WorkersTest, ReadersBesideAWriterSeeEachChangeWhole) {
  StartWithFlags({"--workers", "4"});
  std::atomic<int> acknowledged{0};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    RawClient c(lc.port());
    for (int i = 0; i < 300; ++i) {
      bool sent = c.Send(Signed("POST", "/v1/vexas", Register("v" + std::to_string(i))));
      int status = c.ReadAnswer().status;
      EXPECT_EQ(status, 200);
      if (!sent || status != 200) break;
      acknowledged = i + 1;
    }
    done = true;
  });
  std::vector<std::thread> readers;
  readers.reserve(4);
  std::vector<int> reads(4);
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      RawClient c(lc.port());
      size_t seen = 0;
      while (!done) {
        int before = acknowledged;
        ASSERT_TRUE(c.Send(Signed("GET", "/v1/vexas")));
        auto a = c.ReadAnswer();
        ASSERT_EQ(a.status, 200);
        auto names = Names(a.body);
        ASSERT_GE(names.size(), static_cast<size_t>(before));
        ASSERT_GE(names.size(), seen);
        for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(names[i], "v" + std::to_string(i));
        seen = names.size();
        ++reads[r];
      }
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  for (int n : reads) EXPECT_GT(n, 0);
}

// Requests sent back to back, changes and reads mixed, are answered in the
// order they were sent, each read seeing the changes before it.
TEST_F(WorkersTest, PipelinedRequestsAreAnsweredInTheirOrder) {
  StartWithFlags({"--workers", "4"});
  std::string batch;
  std::vector<std::vector<std::string>> want;
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string name = "p" + std::to_string(i);
    batch += Signed("POST", "/v1/vexas", Register(name));
    names.push_back(name);
    batch += Signed("GET", "/v1/vexas");
    want.push_back(names);
  }
  RawClient c(lc.port());
  ASSERT_TRUE(c.Send(batch));
  for (const auto& list : want) {
    EXPECT_EQ(c.ReadAnswer().status, 200);
    auto a = c.ReadAnswer();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(Names(a.body), list);
  }
}

// SIGTERM while clients change the state and read large answers: the
// program ends in order (status 0, nothing reported by the sanitizers),
// every answer a client got is whole, a connection ends only between
// answers, and every acknowledged change is there after a restart.
TEST_F(WorkersTest, AStopUnderLoadEndsCleanlyAndKeepsWhatItAcknowledged) {
  auto dir =
      std::filesystem::path(::testing::TempDir()) / ("zarn-workers-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string state = (dir / "state.db").string();
  StartWithFlags({}, state);
  Ok("POST", "/v1/vexas", Register("logs"));
  ASSERT_FALSE(lc.SeedLogs(kAlice, "logs", "v1", "z0", 500'000));
  const int port = lc.port();
  std::mutex mu;
  std::vector<std::string> acknowledged;
  std::atomic<int> broken{0};
  std::vector<std::thread> clients;
  clients.reserve(10);
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      RawClient c(port);
      for (int n = 0;; ++n) {
        std::string name = "w" + std::to_string(i) + "-" + std::to_string(n);
        if (!c.Send(SignedFor(port, "POST", "/v1/vexas", Register(name)))) return;
        auto a = c.ReadAnswer(20s);
        if (a.status == 0) {
          // Ended between answers: nothing of one came.
          if (!c.ended() || !c.ReadUntil("", 0ms).empty()) ++broken;
          return;
        }
        if (a.status != 200 && a.status != 503) ++broken;
        std::lock_guard lock(mu);
        if (a.status == 200) acknowledged.push_back(name);
      }
    });
  }
  for (int i = 0; i < 2; ++i) {
    clients.emplace_back([&] {
      RawClient c(port);
      while (c.Send(SignedFor(port, "GET",
                              "/v1/vexas/logs/releases/v1/regions/z0/logs/search?size=500000"))) {
        auto a = c.ReadAnswer(20s);
        if (a.status == 0) {
          if (!c.ended() || !c.ReadUntil("", 0ms).empty()) ++broken;
          return;
        }
        if (a.status != 200 || a.body.size() < 2 || a.body.substr(a.body.size() - 2) != "]}") {
          ++broken;
        }
      }
    });
  }
  std::this_thread::sleep_for(300ms);
  Error stopped = lc.Stop();
  EXPECT_FALSE(stopped) << stopped.Text();
  for (auto& t : clients) t.join();
  EXPECT_EQ(broken, 0);
  StartWithFlags({}, state);
  std::set<std::string> kept;
  for (const auto& v : Ok("GET", "/v1/vexas")) kept.insert(v["name"].get<std::string>());
  ASSERT_GT(acknowledged.size(), 20u);
  for (const auto& name : acknowledged) EXPECT_TRUE(kept.count(name)) << name;
  (void)lc.Stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace morva::zarnlocal
