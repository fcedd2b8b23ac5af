// The engine client over the platform's transport and a Unix socket, with
// a scripted daemon on the other end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "docker/client.h"
#include "docker/progress.h"
#include "unit/docker/fake_daemon.h"

namespace morva::docker {
namespace {

using namespace std::chrono_literals;
using testing::FakeDaemon;

// Gives each test its own scripted daemon, on a socket in a fresh temporary directory, and a
// client that talks to it. Routes have to be set before the client call that needs them, because a
// request without one gets a 404.
class EngineSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/morva-fake-dockerd.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    daemon_ = std::make_unique<FakeDaemon>(dir_ + "/docker.sock");
    ASSERT_TRUE(daemon_->ok());
    auto made = Client::New("unix://" + daemon_->path(), "v1.20", nullptr,
                            {{"User-Agent", "engine-api-cli-1.0"}});
    ASSERT_FALSE(made.err) << made.err.Text();
    cli_ = made.value;
  }
  void TearDown() override {
    // The daemon goes first: its destructor ends a held connection, joins its threads and unlinks
    // the socket. rmdir removes only an empty directory, so it would fail with the socket file
    // still there.
    daemon_.reset();
    rmdir(dir_.c_str());
  }

  // A push answered by a progress stream of the given chunks; afterwards
  // the daemon either ends the stream, cuts the connection or goes quiet.
  enum class After { End, Cut, Stall };
  // The handler runs later, on a connection's own thread, so it captures the chunks by value. Cut
  // needs no branch: the handler returns and the connection closes without the final chunk. A
  // second call replaces the first one's route.
  void routePush(const std::vector<std::string>& chunks, After after) {
    daemon_->Route("POST", "/v1.20/images/reg/app/push",
                   [chunks, after](const FakeDaemon::Request&, FakeDaemon::Conn& conn) {
                     conn.Write(FakeDaemon::kStreamHead);
                     for (const auto& c : chunks) conn.Write(FakeDaemon::Chunk(c));
                     if (after == After::End) conn.Write(FakeDaemon::kStreamEnd);
                     if (after == After::Stall) conn.Hold();
                   });
  }

  std::string dir_;
  std::unique_ptr<FakeDaemon> daemon_;
  std::shared_ptr<Client> cli_;
};

TEST_F(EngineSocket, AsksTheDaemonOnItsSocket) {
  daemon_->Route("GET", "/v1.20/version", [](const FakeDaemon::Request&, FakeDaemon::Conn& conn) {
    conn.Write(FakeDaemon::Answer(200, R"({"Version":"1.11.2","ApiVersion":"1.23"})"));
  });
  auto version = cli_->ServerVersion(Context::Background());
  ASSERT_FALSE(version.err) << version.err.Text();
  EXPECT_EQ(version->Version, "1.11.2");
  auto seen = daemon_->Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/v1.20/version");
  EXPECT_EQ(seen[0].headers["user-agent"], "engine-api-cli-1.0");

  auto removed = cli_->ImageRemove(Context::Background(), "reg/app:v1", {});
  EXPECT_EQ(removed.err.Text(), "Error response from daemon: page not found");
}

TEST_F(EngineSocket, ADeadlineEndsTheWaitForADaemonThatNeverAnswers) {
  daemon_->Route("*", "", [](const FakeDaemon::Request&, FakeDaemon::Conn& conn) { conn.Hold(); });
  auto [ctx, release] = Context::WithTimeout(Context::Background(), 100ms);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cli_->ServerVersion(ctx).err.Text(), "context deadline exceeded");
  // Hold would keep the connection for up to an hour, so a return within 3s shows that the 100ms
  // deadline ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  release();
}

TEST_F(EngineSocket, CancellingStopsTheProgressBeingDrawn) {
  routePush({"{\"status\":\"Preparing\",\"id\":\"aa\"}\n",
             "{\"status\":\"Pushing\",\"progress\":\"[=>   ] 1MB/9MB\",\"id\":\"aa\"}\n"},
            After::Stall);
  // Not a structured binding: clang 14 cannot capture one in a lambda.
  auto cancellable = Context::WithCancel(Context::Background());
  const ContextPtr& ctx = cancellable.first;
  const CancelFunc& cancel = cancellable.second;
  auto stream = cli_->ImagePush(ctx, "reg/app:v1", {false, "e30=", nullptr});
  ASSERT_FALSE(stream.err) << stream.err.Text();
  std::string output;
  auto start = std::chrono::steady_clock::now();
  std::thread interrupt;
  Error err = DisplayJSONMessagesStream(
      *stream.value,
      [&](std::string_view text) {
        output += text;
        if (text.find("Pushing") != std::string_view::npos) {
          // The display call occupies the test's thread while the stream stalls, so the cancel
          // comes from another one. The 20ms gives the drawing time to go back to waiting.
          interrupt = std::thread([c = cancel] {
            std::this_thread::sleep_for(20ms);
            c();
          });
        }
      },
      0, true, nullptr);
  // No thread exists if "Pushing" was not drawn; one that was started has to be joined, since
  // destroying a joinable std::thread ends the program.
  if (interrupt.joinable()) interrupt.join();
  EXPECT_EQ(err.Text(), "context canceled");
  EXPECT_NE(output.find("aa: Pushing [=>   ] 1MB/9MB"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(daemon_->Seen().at(0).headers["x-registry-auth"], "e30=");
}

TEST_F(EngineSocket, AStreamCutOffIsAnError) {
  // Cut breaks off the chunked body itself, while End closes it properly in the middle of a JSON
  // message. Both have to be reported, after the complete message has been drawn.
  for (auto after : {After::Cut, After::End}) {
    routePush({"{\"status\":\"Pushing\",\"id\":\"aa\"}\n", R"({"status":"Pus)"}, after);
    auto stream = cli_->ImagePush(Context::Background(), "reg/app:v1", {});
    ASSERT_FALSE(stream.err) << stream.err.Text();
    std::string output;
    Error err = DisplayJSONMessagesStream(
        *stream.value, [&](std::string_view text) { output += text; }, 0, true, nullptr);
    EXPECT_TRUE(err) << "a stream cut inside a message";
    EXPECT_EQ(output, "aa: Pushing\n");
  }
}

}  // namespace
}  // namespace morva::docker
