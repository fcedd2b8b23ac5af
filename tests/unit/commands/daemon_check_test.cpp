// The daemon check of the image commands, against a scripted daemon on a
// Unix socket.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "commands/docker_utils.h"
#include "errors/cli_error.h"
#include "unit/docker/fake_daemon.h"
#include "unit/session/test_invocation.h"

namespace morva::commands {
namespace {

using namespace std::chrono_literals;
using docker::testing::FakeDaemon;

// The daemon check of the image commands against daemons that fail it.
class DaemonCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morva-fake-dockerd.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    daemon_ = std::make_unique<FakeDaemon>(dir_ + "/docker.sock");
    ASSERT_TRUE(daemon_->ok());
  }
  void TearDown() override {
    daemon_.reset();
    rmdir(dir_.c_str());
  }

  // The client of the daemon on the socket, as the process's factory makes it.
  Result<std::shared_ptr<docker::Client>> check(const ContextPtr& ctx, cleanupStack& cleanups) {
    Invocation invocation =
        testing::testInvocation({{"DOCKER_HOST", "unix://" + dir_ + "/docker.sock"}});
    return checkDockerDaemon(ctx, cleanups, [&invocation](const std::string& reqId) {
      return obtainDockerCli(invocation.getenv, nullptr, reqId);
    });
  }

  std::string dir_;
  std::unique_ptr<FakeDaemon> daemon_;
};

TEST_F(DaemonCheck, RejectsAnOldDaemon) {
  daemon_->Route("GET", "/v1.20/version", [](const FakeDaemon::Request&, FakeDaemon::Conn& conn) {
    conn.Write(FakeDaemon::Answer(200, R"({"Version":"1.11.2"})"));
  });
  cleanupStack cleanups;
  auto cli = check(Context::Background(), cleanups);
  ASSERT_TRUE(cli.err);
  EXPECT_EQ(cli.err.Text(), "Docker version 1.11.2 not supported, please upgrade to at least 1.12");
  EXPECT_NE(cli.err.As<errors::vexaCliError>(), nullptr);
}

TEST_F(DaemonCheck, ASilentDaemonCannotBeConnectedTo) {
  daemon_->Route("*", "", [](const FakeDaemon::Request&, FakeDaemon::Conn& conn) { conn.Hold(); });
  // The command's own context ends first here, so the check does not take
  // its full five seconds.
  auto [ctx, release] = Context::WithTimeout(Context::Background(), 100ms);
  cleanupStack cleanups;
  EXPECT_EQ(check(ctx, cleanups).err.Text(),
            "Cannot connect to the Docker daemon. Is 'docker -d' running on this host?");
  release();
}

TEST_F(DaemonCheck, PassesOtherFailuresOnUnchanged) {
  daemon_.reset();  // nobody listens on the socket any more
  cleanupStack cleanups;
  auto cli = check(Context::Background(), cleanups);
  // The client's own words, not those of a daemon that does not answer.
  EXPECT_EQ(cli.err.Text(), "Cannot connect to the Docker daemon at unix://" + dir_ +
                                "/docker.sock. Is the docker daemon running?");
  daemon_ = std::make_unique<FakeDaemon>(dir_ + "/docker.sock");
}

}  // namespace
}  // namespace morva::commands
