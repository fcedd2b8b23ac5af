// The trace of MORVACTL_DEBUG=api over the engine client, with a scripted
// daemon on the other end of the socket: the registry credential reaches
// the daemon and never the trace, and a traced transfer can still be
// cancelled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "commands/docker_utils.h"
#include "docker/request.h"
#include "session/api_trace.h"
#include "unit/docker/fake_daemon.h"
#include "unit/session/test_invocation.h"

namespace morva::commands {
namespace {

using namespace std::chrono_literals;
using docker::testing::FakeDaemon;
using ::testing::HasSubstr;
using ::testing::Not;

class TracedDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morva-traced-dockerd.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    daemon_ = std::make_unique<FakeDaemon>(dir_ + "/docker.sock");
    ASSERT_TRUE(daemon_->ok());
    Invocation traced = testing::testInvocation(
        {{"DOCKER_HOST", "unix://" + daemon_->path()}, {"MORVACTL_DEBUG", "api"}});
    auto cli = obtainDockerCli(traced.getenv, trace_, "reqid-7");
    ASSERT_FALSE(cli.err) << cli.err.Text();
    cli_ = cli.value;
  }
  void TearDown() override {
    daemon_.reset();
    rmdir(dir_.c_str());
  }
  void routePush(const std::string& stream, bool stall) {
    daemon_->Route("POST", "/v1.20/images/reg/app/push",
                   [stream, stall](const FakeDaemon::Request&, FakeDaemon::Conn& conn) {
                     conn.Write(FakeDaemon::kStreamHead);
                     conn.Write(FakeDaemon::Chunk(stream));
                     // Long enough to tell a cancelled read from one that ran out.
                     if (stall) conn.Hold(5s);
                     conn.Write(FakeDaemon::kStreamEnd);
                   });
  }

  std::string dir_;
  std::unique_ptr<FakeDaemon> daemon_;
  std::shared_ptr<docker::Client> cli_;
  std::shared_ptr<BufferStream> trace_ = std::make_shared<BufferStream>();
};

TEST_F(TracedDaemon, TheRegistryCredentialReachesTheDaemonAndNotTheTrace) {
  const std::string stream =
      "{\"status\":\"Pushing\",\"id\":\"aa\"}\r\n{\"status\":\"Pushed\"}\r\n";
  routePush(stream, false);
  const std::string auth = genDockerAuth("registry-token-4f1d", "127.0.0.1:5000");
  auto body = cli_->ImagePush(Context::Background(), "reg/app:v1", {false, auth, nullptr});
  ASSERT_FALSE(body.err) << body.err.Text();
  auto read = docker::ReadAll(*body.value);
  EXPECT_FALSE(body.value->Close());
  std::string trace = trace_->Take();

  EXPECT_EQ(read.value, stream) << "the stream passes unchanged";
  EXPECT_EQ(daemon_->Seen().at(0).headers["x-registry-auth"], auth);
  EXPECT_THAT(trace, HasSubstr("* POST http://docker/v1.20/images/reg/app/push?tag=v1\n"
                               "* request id: reqid-7\n"
                               "> User-Agent: engine-api-cli-1.0\n"
                               "> X-Registry-Auth: <redacted>\n"
                               "< 200\n"));
  EXPECT_THAT(trace, HasSubstr("<\n"
                               "< {\"status\":\"Pushing\",\"id\":\"aa\"}\n"
                               "< {\"status\":\"Pushed\"}\n"
                               "* answered in "));
  EXPECT_THAT(trace, Not(HasSubstr(auth)));
  EXPECT_THAT(trace, Not(HasSubstr("registry-token-4f1d")));
}

TEST_F(TracedDaemon, CancellingStillStopsATracedTransfer) {
  routePush("{\"status\":\"Pushing\",\"id\":\"aa\"}\n", true);
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto body = cli_->ImagePush(ctx, "reg/app:v1", {false, "e30=", nullptr});
  ASSERT_FALSE(body.err) << body.err.Text();
  std::thread interrupt([c = cancel] {
    std::this_thread::sleep_for(50ms);
    c();
  });
  auto start = std::chrono::steady_clock::now();
  auto read = docker::ReadAll(*body.value);
  interrupt.join();
  // The cancellation is the result; the stream is only let go.
  IgnoreError(body.value->Close());
  std::string trace = trace_->Take();
  EXPECT_EQ(read.err.Text(), "context canceled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_THAT(trace, HasSubstr(", failed after "));
}

TEST(TracedHeaderValue, HidesWhatProvesWhoIsAsking) {
  struct Case {
    const char* name;
    const char* value;
    const char* shown;
  } cases[] = {
      {"Authorization", "Kelvo AK1:c2lnbmF0dXJlLW9mLTIwLWJ5dGVzLg==", "Kelvo AK1:<redacted>"},
      // The signature follows the last colon, whatever the access key holds.
      {"Authorization", "Kelvo a:b:c2ln", "Kelvo a:b:<redacted>"},
      {"Authorization", "Kelvo no-signature", "<redacted>"},
      {"Authorization", "Basic dXNlcjpwYXNz", "<redacted>"},
      {"X-Registry-Auth", "eyJwYXNzd29yZCI6InQifQ==", "<redacted>"},
      {"X-Registry-Auth", "", "<redacted>"},
      {"X-Reqid", "abc", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tracedHeaderValue(c.name, c.value), c.shown) << c.name << ": " << c.value;
  }
}

}  // namespace
}  // namespace morva::commands
