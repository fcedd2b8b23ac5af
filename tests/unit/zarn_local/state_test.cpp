#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api_client.h"
#include "persistence.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;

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
  // Only the state file and its lock are left behind: it was replaced, not
  // rewritten in place.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"state.json", "state.json.lock"}));
}

TEST_F(StateFileTest, AChangeThatCannotBeSavedIsUndone) {
  std::filesystem::remove_all(dir);  // the state file's folder is gone
  EXPECT_EQ(Refusal("POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})"),
            std::pair(500, std::string("InternalError")));
  EXPECT_EQ(Ok("GET", "/v1/vexas"), Json::array());
  std::filesystem::create_directories(dir);
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})");
  EXPECT_TRUE(std::filesystem::exists(opts.stateFile));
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
      {"state.json.tmp.4242", false}, {"state.json.tmp.1", false},     {"state.json.tmp.", true},
      {"state.json.tmp.12a", true},   {"state.json.tmp.42.bak", true}, {"state.json.tmp", true},
      {"other.json.tmp.42", true},    {"xstate.json.tmp.42", true},    {"state.json.bak", true},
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
