#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "api_client.h"
#include "persistence.h"
#include "service.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

class StateFileTest : public ControllerTest {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("zarn-state-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    opts.stateFile = (dir / "state.json").string();
    StartWith(opts);
  }
  void TearDown() override {
    ControllerTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  testing::LocalControllerOptions opts;
};

TEST_F(StateFileTest, StateSurvivesARestart) {
  MakeRelease("demo", "PUBLIC");
  Deploy("demo", "v1", "z0", 2);
  Ok("POST", "/v1/vexas/demo/apply", "", kBob);
  Json before = Ok("GET", "/v1/vexas/demo/info/detail");
  Json deploys = Ok("GET", "/v1/vexas/demo/deployments");

  StartWith(opts);
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/info/detail"), before);
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/deployments"), deploys);
  EXPECT_EQ(Ok("GET", "/v1/vexas", "", kBob)[0]["name"], "demo");
  // Ids and the clock go on where they stopped.
  Deploy("demo", "v1", "z0", 3);
  Json latest = Ok("GET", "/v1/vexas/demo/deployments")[0];
  EXPECT_NE(latest["deployment_id"], deploys[0]["deployment_id"]);
  EXPECT_GT(latest["ctime"].get<std::string>(), deploys[0]["ctime"].get<std::string>());
  // The database, its write-ahead log and index of it, and the lock.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"state.json", "state.json-shm", "state.json-wal",
                                             "state.json.lock"}));
}

// A state file of the older form, the whole state as one JSON document, is
// taken into the database at the first start.
TEST_F(StateFileTest, AStateFileOfTheOlderFormIsImported) {
  Error stopped = lc.Stop();
  ASSERT_FALSE(stopped) << stopped.Text();
  State old;
  SetDefaultCatalog(old);
  VexaRec v;
  v.name = "kept";
  v.owner = kAlice.accessKey;
  v.mode = "PUBLIC";
  v.desc = "from the JSON file";
  old.vexas.push_back(v);
  old.images.push_back({kAlice.accessKey, "app", "1.0", 1496304000000000000});
  old.seq = 41;
  std::ofstream(opts.stateFile) << StateToText(old);
  StartWith(opts);
  Json vexas = Ok("GET", "/v1/vexas");
  ASSERT_EQ(vexas.size(), 1u);
  EXPECT_EQ(vexas[0]["desc"], "from the JSON file");
  EXPECT_EQ(Ok("GET", "/v1/images")[0]["name"], "app");
  std::ifstream in(opts.stateFile, std::ios::binary);
  std::string head(15, '\0');
  in.read(head.data(), 15);
  EXPECT_EQ(head, "SQLite format 3");
  // And read as a database from then on.
  StartWith(opts);
  EXPECT_EQ(Ok("GET", "/v1/vexas")[0]["name"], "kept");
}

// Killed while eight clients make changes, the server loses none it
// acknowledged.
TEST_F(StateFileTest, AKilledServerLosesNoAcknowledgedChange) {
  std::mutex mu;
  std::vector<std::string> acknowledged;
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  clients.reserve(8);
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      for (int n = 0; !stop; ++n) {
        std::string name = "v" + std::to_string(i) + "-" + std::to_string(n);
        auto a = testing::SendHttp(lc.port(),
                                   SignedRequest(lc.port(), kAlice, "POST", "/v1/vexas",
                                                 R"({"name":")" + name + R"(","mode":"PUBLIC"})"));
        if (a.err || a.value.status != 200) break;
        std::lock_guard<std::mutex> hold(mu);
        acknowledged.push_back(name);
      }
    });
  }
  std::this_thread::sleep_for(300ms);
  ::kill(lc.pid(), SIGKILL);
  stop = true;
  for (auto& t : clients) t.join();
  (void)lc.Stop();  // ended by the signal, as it should
  StartWith(opts);
  std::set<std::string> kept;
  for (const auto& v : Ok("GET", "/v1/vexas")) kept.insert(v["name"].get<std::string>());
  ASSERT_GT(acknowledged.size(), 20u);
  for (const auto& name : acknowledged) EXPECT_TRUE(kept.count(name)) << name;
}

// Changes saved one transaction each, some of a large state, leave a read
// beside them answered within 10 ms.
TEST_F(StateFileTest, AReadBesideChangesIsAnsweredAtOnce) {
  for (int i = 0; i < 200; ++i) {
    Ok("POST", "/v1/vexas", R"({"name":"v)" + std::to_string(i) + R"(","mode":"PUBLIC"})");
  }
  ASSERT_FALSE(lc.SeedLogs(kAlice, "v0", "v1", "z0", 1'000'000));
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  writers.reserve(4);
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&, i] {
      auto req = SignedRequest(lc.port(), kAlice, "POST",
                               "/v1/vexas/v" + std::to_string(i * 50) + "/desc", R"({"desc":"x"})");
      while (!stop) {
        if (testing::SendHttp(lc.port(), req).err) break;
      }
    });
  }
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(lc, kAlice, "GET", "/v1/regions").status, 200);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    std::this_thread::sleep_for(10ms);
  }
  stop = true;
  for (auto& t : writers) t.join();
  std::sort(ms.begin(), ms.end());
  // One slow answer in twenty is the machine's, not the server's.
  EXPECT_LT(ms[18], 10.0) << "median " << ms[10] << " ms, slowest " << ms.back() << " ms";
}

// Another writer holding the database makes the save fail: the change is
// undone, and the next one goes through.
TEST_F(StateFileTest, AChangeThatCannotBeSavedIsUndone) {
  Ok("POST", "/v1/vexas", R"({"name":"before","mode":"PUBLIC"})");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(opts.stateFile.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Refusal("POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})"),
            std::pair(500, std::string("InternalError")));
  EXPECT_EQ(Refusal("DELETE", "/v1/vexas/before"), std::pair(500, std::string("InternalError")));
  Json names = Json::array({"before"});
  auto list = [&] {
    Json out = Json::array();
    for (const auto& v : Ok("GET", "/v1/vexas")) out.push_back(v["name"]);
    return out;
  };
  EXPECT_EQ(list(), names);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})");
  StartWith(opts);
  EXPECT_EQ(list(), Json::array({"before", "demo"}));
}

TEST_F(StateFileTest, ABrokenStateFileStopsTheStart) {
  Error stopped = lc.Stop();
  ASSERT_FALSE(stopped) << stopped.Text();
  std::ofstream(opts.stateFile) << "{\"vexas\": [";
  auto port = lc.Start(opts);
  ASSERT_TRUE(port.err);
  EXPECT_NE(port.err.Text().find("state"), std::string::npos) << port.err.Text();
}

// A run killed between writing its temporary file and renaming it leaves
// the file behind; the next start removes it, and only it.
TEST_F(StateFileTest, TemporaryFilesOfEarlierRunsAreRemovedAtStart) {
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})");
  Error stopped = lc.Stop();
  ASSERT_FALSE(stopped) << stopped.Text();
  const struct {
    const char* name;
    bool stays;
  } files[] = {
      {"state.json.tmp.4242", false},   {"state.json.tmp.1", false},
      {"state.json.tmp.", true},        {"state.json.tmp.12a", true},
      {"state.json.tmp.42.bak", true},  {"state.json.tmp", true},
      {"other.json.tmp.42", true},      {"xstate.json.tmp.42", true},
      {"state.json.bak", true},         {"state.json.tmp.42-wal", false},
      {"state.json.tmp.42-shm", false}, {"state.json.tmp.42-x", true},
  };
  for (const auto& f : files) std::ofstream(dir / f.name) << "{";
  std::filesystem::create_directory(dir / "state.json.tmp.77");  // not a file of ours

  StartWith(opts);
  for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(dir / f.name), f.stays) << f.name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "state.json.tmp.77"));
  EXPECT_EQ(Ok("GET", "/v1/vexas")[0]["name"], "demo");
}

TEST(StateTextTest, RoundTripsEveryRecord) {
  State s;
  VexaRec v;
  v.name = "demo";
  v.releases.push_back({});
  v.releases[0].env = {{"global", {{"K", "V"}}}};
  v.releases[0].logFilePaths = std::vector<std::string>{};
  v.releases.push_back({});  // no log paths at all
  v.autoscalings.push_back({"z0", ScalingRule{}, std::nullopt, std::nullopt, TimerRule{}});
  v.bulkLogs.push_back({"v1", "z0", {"i1"}, 1000000, 5});
  s.vexas.push_back(v);
  s.seq = 42;
  auto back = StateFromText(StateToText(s));
  ASSERT_FALSE(back.err) << back.err.Text();
  EXPECT_EQ(StateToText(back.value), StateToText(s));
  ASSERT_TRUE(back.value.vexas[0].releases[0].logFilePaths.has_value());
  EXPECT_FALSE(back.value.vexas[0].releases[1].logFilePaths.has_value());
  EXPECT_TRUE(back.value.vexas[0].autoscalings[0].timer.has_value());
  EXPECT_FALSE(back.value.vexas[0].autoscalings[0].mem.has_value());
}

}  // namespace
}  // namespace morva::zarnlocal
