// A vexa's whole life on zarn-local's docker and swarm runtimes, through
// the real binaries on the real daemon and registry: the app pushed,
// released and deployed, waited for, listed, asked, read back, scaled,
// replaced when it dies, refused when its image is missing, unregistered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "docker/containers.h"
#include "docker/services.h"
#include "e2e/docker/real_docker.h"
#include "support/loopback_server.h"

namespace morva::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The instances' rows of `instance -a`: "<id> <status>", in order.
std::vector<std::string> InstanceRows(const std::string& out) {
  static const std::regex row(R"(^(\S+-v\d+-\d+)\s+.*?\s(Running|Starting|Failed)\s)");
  std::vector<std::string> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) rows.push_back(m[1].str() + " " + m[2].str());
  }
  return rows;
}

// A time as `log --from` takes it: YYYYMMDDhhmmss in China Standard Time.
std::string ShanghaiTime(std::time_t t) {
  std::time_t there = t + 8 * 3600;
  std::tm parts{};
  gmtime_r(&there, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
  return text;
}

class DeployLifecycle : public RealDocker {
 protected:
  virtual const char* RuntimeName() const = 0;
  std::vector<std::string> ControllerArgs() override {
    return {"--runtime", RuntimeName(), "--docker-host", env_.host, "--stop-instances"};
  }

  // The app as name:tag of Alice's, pushed with the tool.
  void PushApp(const std::string& nameTag) {
    ImportApp(nameTag);
    Forget(FullName(env_.registry, nameTag));
    RunResult push = Run({"push", nameTag}, env_.host);
    ASSERT_EQ(push.status, 0) << push.out << push.err;
  }
  // A release of vexa from a description file naming image.
  void Release(const std::string& vexa, const std::string& verstr, const std::string& image) {
    std::string dir = zarn_.dir() + "/release-" + verstr;
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/zarn.yaml")
        << "vexaname: " << vexa << "\nverstr: " << verstr << "\nimage: " << image
        << "\nflavor: C1M1\nport: 8080\n"
           "health_check:\n  path: /health\n  timeout: 3\n"
           "env:\n  global:\n    - key: GREETING\n"
           "      value: hello from "
        << verstr << "\n";
    RunResult made = Run({"release", "--config", dir}, "");
    ASSERT_EQ(made.status, 0) << made.out << made.err;
  }
  // The vexa, with release v1 of the app pushed as <vexa>:v1.
  void Register(const std::string& vexa) {
    PushApp(vexa + ":v1");
    ASSERT_EQ(Run({"register", vexa, "-m", "private"}, "").status, 0);
    Release(vexa, "v1", vexa + ":v1");
  }
  RunResult Deploy(const std::string& vexa, const std::string& verstr, int expect) {
    return Run({"deploy", vexa, verstr, "-r", "z0", "-e", std::to_string(expect), "--wait",
                "--timeout", "90s"},
               "");
  }
  std::vector<std::string> Instances(const std::string& vexa) {
    RunResult listed = Run({"instance", vexa, "-a"}, "");
    EXPECT_EQ(listed.status, 0) << listed.err;
    return InstanceRows(listed.out);
  }
  // Instances until pred holds of them, or as they are after a while.
  template <class Pred>
  std::vector<std::string> InstancesUntil(const std::string& vexa, Pred pred) {
    std::vector<std::string> rows;
    for (int i = 0; i < 120; ++i) {
      rows = Instances(vexa);
      if (pred(rows)) break;
      std::this_thread::sleep_for(500ms);
    }
    return rows;
  }
  // The log lines of the release that hold keyword (searched with more
  // flags), until want of them came or after a while.
  std::vector<std::string> LogLines(const std::string& vexa, const std::string& keyword,
                                    size_t want, const std::vector<std::string>& more = {}) {
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
      if (i > 0) std::this_thread::sleep_for(500ms);
      std::vector<std::string> args = {"log", vexa,    "v1",     "-r",    "z0",
                                       "-k",  keyword, "--show", "detail"};
      args.insert(args.end(), more.begin(), more.end());
      RunResult found = Run(args, "");
      EXPECT_EQ(found.status, 0) << found.err;
      lines.clear();
      std::istringstream in(found.out);
      for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
      }
      if (lines.size() >= want) break;
    }
    return lines;
  }
  ContextPtr ctx = Context::Background();
};

// A loopback port nothing listens on, for the app router.
int FreePort() {
  int port = 0;
  int fd = testing::ListenOnLoopback(port, 1);
  if (fd >= 0) ::close(fd);
  return port;
}

class DockerDeployLifecycle : public DeployLifecycle {
 protected:
  const char* RuntimeName() const override { return "docker"; }
  std::vector<std::string> ControllerArgs() override {
    std::vector<std::string> args = DeployLifecycle::ControllerArgs();
    args.insert(args.end(), {"--apps-port", std::to_string(appsPort_)});
    return args;
  }
  // A request through the app router, as a browser at <vexa>.localhost sends it.
  Result<testing::HttpAnswer> ThroughRouter(const std::string& vexa) {
    return testing::SendHttp(appsPort_, {"GET", "/", {{"Host", vexa + ".localhost"}}, ""});
  }
  const int appsPort_ = FreePort();
  // The vexa's containers that run.
  std::vector<docker::ContainerSummary> Running(const std::string& vexa) {
    auto all = docker::ContainerList(ctx, *docker_, {{"zarn.vexa", vexa}});
    EXPECT_FALSE(all.err) << all.err.Text();
    std::vector<docker::ContainerSummary> out;
    for (auto& c : all.value) {
      if (c.State == "running") out.push_back(std::move(c));
    }
    return out;
  }
  size_t ContainersOf(const std::string& vexa) {
    auto all = docker::ContainerList(ctx, *docker_, {{"zarn.vexa", vexa}});
    EXPECT_FALSE(all.err) << all.err.Text();
    return all.value.size();
  }
};

TEST_F(DockerDeployLifecycle, AVexaRunsIsScaledReplacedAndRemoved) {
  const std::string vexa = "lifeweb";
  ASSERT_NO_FATAL_FAILURE(Register(vexa));

  std::string beforeDeploy = ShanghaiTime(std::time(nullptr) - 1);
  RunResult deployed = Deploy(vexa, "v1", 2);
  ASSERT_EQ(deployed.status, 0) << deployed.out << deployed.err;
  EXPECT_THAT(deployed.err, HasSubstr("running, 2/2 running"));
  EXPECT_EQ(Instances(vexa),
            (std::vector<std::string>{"lifeweb-v1-000001 Running", "lifeweb-v1-000002 Running"}));
  RunResult history = Run({"deploy", vexa, "--all"}, "");
  EXPECT_THAT(history.out, HasSubstr("running      scaled from 0 to 2 instances"));

  // Each answers on its published port, with the release's environment.
  auto running = Running(vexa);
  ASSERT_EQ(running.size(), 2u);
  for (const auto& c : running) {
    auto state = docker::ContainerInspect(ctx, *docker_, c.ID, 8080);
    ASSERT_FALSE(state.err) << state.err.Text();
    auto answer = testing::SendHttp(state->hostPort, {"GET", "/", {}, ""});
    ASSERT_FALSE(answer.err) << answer.err.Text();
    EXPECT_THAT(answer->body, HasSubstr("hello from v1 from "));
  }

  // The router hands the vexa's requests to each instance in turn.
  std::set<std::string> answered;
  for (int i = 0; i < 4; ++i) {
    auto answer = ThroughRouter(vexa);
    ASSERT_FALSE(answer.err) << answer.err.Text();
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_THAT(answer->body, HasSubstr("hello from v1 from "));
    answered.insert(answer->body);
  }
  EXPECT_EQ(answered.size(), 2u);
  auto nobody = ThroughRouter("nosuchvexa");
  ASSERT_FALSE(nobody.err) << nobody.err.Text();
  EXPECT_EQ(nobody->status, 503);

  // What the app printed, each stream on its own.
  auto listening = LogLines(vexa, "listening on 8080", 2);
  ASSERT_EQ(listening.size(), 2u);
  EXPECT_THAT(listening[0], HasSubstr("type=stdout instance_id=lifeweb-v1-00000"));
  auto ready = LogLines(vexa, "ready", 2, {"--type", "stderr"});
  EXPECT_EQ(ready.size(), 2u);
  EXPECT_TRUE(LogLines(vexa, "ready", 0, {"--type", "stdout"}).empty());
  // The search's other bounds: the instance, and times in the zone the
  // tool types them in.
  auto one = LogLines(vexa, "listening on 8080", 1, {"--instance_id", "lifeweb-v1-000002"});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_THAT(one[0], HasSubstr("instance_id=lifeweb-v1-000002 "));
  EXPECT_EQ(LogLines(vexa, "listening on 8080", 2, {"--from", beforeDeploy}).size(), 2u);
  EXPECT_TRUE(LogLines(vexa, "listening on 8080", 0, {"--to", beforeDeploy}).empty());

  // --follow sees a line printed after it began.
  auto follow = Start(
      {"log", vexa, "v1", "-r", "z0", "-k", "followed", "--follow", "--interval", "300ms"}, "");
  auto state = docker::ContainerInspect(ctx, *docker_, running[0].ID, 8080);
  ASSERT_FALSE(state.err);
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(testing::SendHttp(state->hostPort, {"GET", "/followed", {}, ""}).err);
  EXPECT_TRUE(follow->WaitForStdout("answered GET /followed", 20s)) << follow->out();
  follow->Signal(SIGINT);
  EXPECT_EQ(follow->Wait(10s), 130) << follow->err();

  // One fewer: one container is left.
  RunResult scaled = Deploy(vexa, "v1", 1);
  ASSERT_EQ(scaled.status, 0) << scaled.err;
  EXPECT_EQ(Instances(vexa), (std::vector<std::string>{"lifeweb-v1-000001 Running"}));
  for (int i = 0; i < 60 && ContainersOf(vexa) != 1; ++i) std::this_thread::sleep_for(500ms);
  EXPECT_EQ(ContainersOf(vexa), 1u);

  // A killed instance is replaced by a new one.
  running = Running(vexa);
  ASSERT_EQ(running.size(), 1u);
  std::string kill = "docker -H " + env_.host + " kill " + running[0].ID + " >/dev/null";
  ASSERT_EQ(std::system(kill.c_str()), 0);
  auto replaced = InstancesUntil(vexa, [](const auto& rows) {
    return rows == std::vector<std::string>{"lifeweb-v1-000002 Running"};
  });
  EXPECT_EQ(replaced, (std::vector<std::string>{"lifeweb-v1-000002 Running"}));

  // A new release deployed to the region takes the old one's place.
  Release(vexa, "v2", "lifeweb:v1");
  ASSERT_EQ(Deploy(vexa, "v2", 1).status, 0);
  EXPECT_EQ(Instances(vexa), (std::vector<std::string>{"lifeweb-v2-000001 Running"}));
  running = Running(vexa);
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].Labels["zarn.release"], "v2");
  auto v2 = docker::ContainerInspect(ctx, *docker_, running[0].ID, 8080);
  ASSERT_FALSE(v2.err);
  EXPECT_THAT(testing::SendHttp(v2->hostPort, {"GET", "/", {}, ""}).value.body,
              HasSubstr("hello from v2 from "));

  // A release of an image never pushed fails its deploy, and what ran
  // before in the region is gone.
  Release(vexa, "v9", "lifeweb:v9");
  RunResult missing = Run({"deploy", vexa, "v9", "-r", "z0", "-e", "1", "--wait"}, "");
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("image lifeweb:v9 not found in the registry"));
  auto none = InstancesUntil(vexa, [](const auto& rows) { return rows.empty(); });
  EXPECT_TRUE(none.empty()) << ::testing::PrintToString(none);
  EXPECT_TRUE(Running(vexa).empty());

  ASSERT_EQ(Deploy(vexa, "v1", 2).status, 0);
  ASSERT_EQ(Run({"unregister", vexa}, "").status, 0);
  for (int i = 0; i < 60 && ContainersOf(vexa) > 0; ++i) std::this_thread::sleep_for(500ms);
  EXPECT_EQ(ContainersOf(vexa), 0u);
  auto gone = ThroughRouter(vexa);
  ASSERT_FALSE(gone.err) << gone.err.Text();
  EXPECT_EQ(gone->status, 503);
}

TEST_F(DockerDeployLifecycle, AKeptStateAdoptsItsInstancesAtTheNextStart) {
  // Started afresh: without --stop-instances, and then with it.
  const std::string vexa = "keptweb";
  Error stopped = zarn_.Stop();
  ASSERT_FALSE(stopped) << stopped.Text();
  std::string state = ::testing::TempDir() + "/kept-state-" + std::to_string(::getpid()) + ".db";
  std::filesystem::remove(state);
  auto startKept = [&](bool stopInstances) {
    testing::LocalControllerOptions o;
    o.registry = env_.registry;
    o.registryToken = env_.token;
    o.stateFile = state;
    o.extraArgs = {"--runtime", "docker", "--docker-host", env_.host};
    if (stopInstances) o.extraArgs.emplace_back("--stop-instances");
    StartController(o);
  };
  startKept(false);
  ASSERT_NO_FATAL_FAILURE(Register(vexa));
  ASSERT_EQ(Deploy(vexa, "v1", 2).status, 0);
  auto before = Running(vexa);
  ASSERT_EQ(before.size(), 2u);

  ASSERT_FALSE(zarn_.Stop());
  EXPECT_EQ(Running(vexa).size(), 2u) << "the instances outlive zarn-local";
  startKept(true);
  auto rows = InstancesUntil(vexa, [](const auto& r) { return r.size() == 2; });
  EXPECT_EQ(rows,
            (std::vector<std::string>{"keptweb-v1-000001 Running", "keptweb-v1-000002 Running"}));
  auto after = Running(vexa);
  ASSERT_EQ(after.size(), 2u);
  std::set<std::string> a{before[0].ID, before[1].ID}, b{after[0].ID, after[1].ID};
  EXPECT_EQ(a, b) << "the same containers, not new ones";

  // Told to, it removes them as it ends.
  ASSERT_FALSE(zarn_.Stop());
  EXPECT_EQ(ContainersOf(vexa), 0u);
  std::filesystem::remove(state);
}

class SwarmDeployLifecycle : public DeployLifecycle {
 protected:
  const char* RuntimeName() const override { return "swarm"; }
  // zarn-local refuses the swarm runtime on a daemon that is no manager:
  // the swarm comes first.
  void SetUp() override {
    env_ = DockerEnv::FromEnvironment();
    if (!env_.host.empty()) {
      std::string swarm = MakeSwarm();
      if (PortsTaken(swarm)) GTEST_SKIP() << "another daemon's swarm holds the ports: " << swarm;
      ASSERT_EQ(swarm, "");
    }
    DeployLifecycle::SetUp();
  }
  size_t ServicesOf(const std::string& vexa) {
    auto all = docker::ServiceList(ctx, *docker_, {{"zarn.vexa", vexa}});
    EXPECT_FALSE(all.err) << all.err.Text();
    return all.value.size();
  }
};

TEST_F(SwarmDeployLifecycle, AVexaRunsAsAServiceOfReplicas) {
  const std::string vexa = "swarmlife";
  ASSERT_NO_FATAL_FAILURE(Register(vexa));

  RunResult deployed = Deploy(vexa, "v1", 2);
  ASSERT_EQ(deployed.status, 0) << deployed.out << deployed.err;
  EXPECT_EQ(Instances(vexa),
            (std::vector<std::string>{"swarmlife-v1-1 Running", "swarmlife-v1-2 Running"}));
  EXPECT_EQ(ServicesOf(vexa), 1u);
  auto listening = LogLines(vexa, "listening on 8080", 2);
  ASSERT_EQ(listening.size(), 2u);
  EXPECT_THAT(listening[0], HasSubstr("instance_id=swarmlife-v1-"));

  ASSERT_EQ(Deploy(vexa, "v1", 1).status, 0);
  auto one = InstancesUntil(vexa, [](const auto& rows) { return rows.size() == 1; });
  EXPECT_EQ(one, (std::vector<std::string>{"swarmlife-v1-1 Running"}));

  ASSERT_EQ(Run({"unregister", vexa}, "").status, 0);
  for (int i = 0; i < 60 && ServicesOf(vexa) > 0; ++i) std::this_thread::sleep_for(500ms);
  EXPECT_EQ(ServicesOf(vexa), 0u);
}

}  // namespace
}  // namespace morva::e2e
