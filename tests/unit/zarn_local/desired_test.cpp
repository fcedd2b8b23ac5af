// What the deploys ask of a runtime, read from the state, and the status a
// deploy shows for what the runtime did.
#include "desired.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "runtime/daemon.h"

namespace morva::zarnlocal {
namespace {

using runtime::Instance;
using RunState = runtime::State;

State TwoRegions() {
  State s;
  s.flavors = {{"C2M4", 2, 4096, "", ""}};
  ReleaseRec v1;
  v1.verstr = "v1";
  v1.image = "web:1.0";
  v1.flavor = "C2M4";
  v1.port = 8080;
  v1.healthPath = "/health";
  v1.env = {{"global", {{"GREETING", "hi"}, {"MODE", "all"}}}, {"z1", {{"MODE", "z1 only"}}}};
  ReleaseRec v2 = v1;
  v2.verstr = "v2";
  v2.image = "web";
  v2.port = 0;
  VexaRec v;
  v.name = "web";
  v.owner = "AKALICE0001";
  v.releases = {v1, v2};
  // z0 had v1 and then v2; z1 only v1.
  v.deploys = {{"dep-1", "v1", "z0", 0, 2, "running", "", 0},
               {"dep-2", "v1", "z1", 0, 1, "pulling", "", 0},
               {"dep-3", "v2", "z0", 0, 3, "pulling", "", 0}};
  VexaRec idle;
  idle.name = "idle";
  s.vexas = {v, idle};
  return s;
}

TEST(DesiredTest, TheLatestDeployOfEachRegionDecidesWithItsReleasesSpec) {
  Options opts;
  opts.registryAddress = "127.0.0.1:5100";
  opts.registryToken = "pass\"word\n";
  Desired d = ReadDesired(TwoRegions(), opts);
  EXPECT_EQ(d.vexas, (std::set<std::string>{"idle", "web"}));
  ASSERT_EQ(d.placements.size(), 2u);

  const Wanted& z0 = d.placements[0];
  EXPECT_EQ(z0.deployId, "dep-3");
  EXPECT_EQ(z0.spec.where.release, "v2");
  EXPECT_EQ(z0.expect, 3u);
  // No tag is the latest; no port publishes nothing and sets no PORT.
  EXPECT_EQ(z0.spec.image, "127.0.0.1:5100/akalice0001/web:latest");
  EXPECT_EQ(z0.spec.port, 0);
  EXPECT_EQ(z0.spec.env, (std::vector<std::string>{"GREETING=hi", "MODE=all"}));

  const Wanted& z1 = d.placements[1];
  EXPECT_EQ(z1.deployId, "dep-2");
  EXPECT_EQ(z1.spec.image, "127.0.0.1:5100/akalice0001/web:1.0");
  // The region's variables come after the global ones, so they win.
  EXPECT_EQ(z1.spec.env,
            (std::vector<std::string>{"GREETING=hi", "MODE=all", "MODE=z1 only", "PORT=8080"}));
  EXPECT_EQ(z1.spec.port, 8080);
  EXPECT_EQ(z1.spec.healthPath, "/health");
  EXPECT_EQ(z1.spec.nanoCPUs, 2'000'000'000);
  EXPECT_EQ(z1.spec.memoryBytes, int64_t{4096} << 20);
  EXPECT_EQ(Base64Decode(kURLEncoding, z1.spec.registryAuth).value,
            R"({"username":"__PLOMBRIX_PULL__","password":"pass\"word\n",)"
            R"("serveraddress":"127.0.0.1:5100"})");
}

Instance Of(const char* id, RunState state, std::string message = "") {
  return Instance{id, {"web", "v1", "z0"}, state, std::move(message), 0, ""};
}

TEST(DesiredTest, ADeploysStatusTellsHowFarItsInstancesGot) {
  Wanted w;
  w.image = "web:1.0";
  w.expect = 2;
  w.origin = 3;
  const DeployProgress pulling{false, ""}, scaled{true, ""},
      failed{true, "image web:1.0 not found in the registry"};
  const auto running = RunState::running, starting = RunState::starting, down = RunState::failed;
  const struct {
    DeployProgress progress;
    std::vector<Instance> instances;
    DeployStatus want;
  } cases[] = {
      {pulling, {}, {"pulling", "pulling web:1.0"}},
      {failed, {Of("a", running)}, {"failed", "image web:1.0 not found in the registry"}},
      {scaled, {Of("a", running), Of("b", running)}, {"running", "scaled from 3 to 2 instances"}},
      {scaled,
       {Of("a", running), Of("b", starting, "waiting for /health to answer")},
       {"starting", "1 of 2 instances running; b: waiting for /health to answer"}},
      // One too many is still being stopped.
      {scaled,
       {Of("a", running), Of("b", running), Of("c", running)},
       {"starting", "3 of 2 instances running"}},
      {scaled,
       {Of("a", running), Of("b", running), Of("c", down, "exited with code 7")},
       {"running", "scaled from 3 to 2 instances"}},
      {scaled,
       {Of("a", running), Of("b", down, "exited with code 7")},
       {"starting", "1 of 2 instances running; b: exited with code 7"}},
  };
  for (const auto& c : cases) {
    DeployStatus got = StatusOf(w, c.progress, c.instances);
    EXPECT_EQ(got.status, c.want.status) << c.want.message;
    EXPECT_EQ(got.message, c.want.message);
  }
}

// Only a pull's failure tells of a missing image, by what the daemon gave
// as its reason.
TEST(DesiredTest, APullOfAnImageTheRegistryLacksIsToldApart) {
  EXPECT_TRUE(runtime::SaysImageMissing(
      "Error response from daemon: manifest for r/web:v9 not found: manifest unknown: "
      "manifest unknown"));
  EXPECT_TRUE(runtime::SaysImageMissing("repository r/web does not exist"));
  EXPECT_FALSE(runtime::SaysImageMissing("Cannot connect to the Docker daemon"));
  const Error missing = MakeError<runtime::PullFailure>("r/web:v9", "manifest unknown", true);
  EXPECT_TRUE(runtime::ImageMissing(missing));
  EXPECT_EQ(missing.Text(), "cannot pull r/web:v9: manifest unknown");
  EXPECT_FALSE(runtime::ImageMissing(MakeError<runtime::PullFailure>("r/web:v9", "EOF", false)));
  EXPECT_FALSE(runtime::ImageMissing(NewError("network zarn-local not found")));
}

}  // namespace
}  // namespace morva::zarnlocal
