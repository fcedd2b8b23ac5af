// The Docker client on Windows' own endpoints: a daemon on a named pipe,
// which answers in the framings the daemon uses, and the choice of
// transport for each endpoint text.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "base/context.h"
#include "docker/client.h"
#include "docker/default_transport.h"
#include "docker/stream_transport_windows.h"
#include "platform/wide_string_windows.h"

namespace morva::docker {
namespace {

// One pipe instance serving one connection: it reads the request head
// (and the body its Content-Length announces) and writes the scripted
// answer, or nothing at all when silent.
class PipeDaemon {
 public:
  PipeDaemon(std::string answer, bool silent = false)
      : name_("//./pipe/morva-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(counter_++)),
        answer_(std::move(answer)) {
    pipe_ = CreateNamedPipeW(platform::Widen(PipePath(name_)).c_str(), PIPE_ACCESS_DUPLEX,
                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    thread_ = std::thread([this, silent] { serve(silent); });
  }
  ~PipeDaemon() {
    SetEvent(stop_);
    thread_.join();
    CloseHandle(pipe_);
    CloseHandle(stop_);
  }
  std::string host() const { return "npipe://" + name_; }
  const std::string& name() const { return name_; }
  // The request as it arrived, once the daemon has answered.
  std::string received() {
    thread_.join();
    thread_ = std::thread([] {});
    return received_;
  }

 private:
  void serve(bool silent) {
    if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    char buf[4096];
    DWORD n = 0;
    while (received_.find("\r\n\r\n") == std::string::npos &&
           ReadFile(pipe_, buf, 4096, &n, nullptr) && n) {
      received_.append(buf, n);
    }
    if (silent) {
      WaitForSingleObject(stop_, 10000);
    } else {
      WriteFile(pipe_, answer_.data(), static_cast<DWORD>(answer_.size()), &n, nullptr);
      FlushFileBuffers(pipe_);
    }
    DisconnectNamedPipe(pipe_);
  }

  static inline std::atomic<int> counter_{0};
  std::string name_, answer_, received_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread_;
};

std::string hex(size_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%zx", n);
  return text;
}

std::shared_ptr<Client> clientFor(const std::string& host) {
  auto c = Client::New(host, "v1.20", nullptr, {{"User-Agent", "engine-api-cli-1.0"}});
  EXPECT_FALSE(c.err) << c.err.Text();
  return c.value;
}

TEST(NamedPipe, VersionInEveryFraming) {
  const std::string json = R"({"Version":"17.03.1-ce","ApiVersion":"1.27"})";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  struct Case {
    const char* name;
    std::string answer;
  } cases[] = {
      {"length", head + "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json},
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n5\r\n" + json.substr(0, 5) + "\r\n" +
                      hex(json.size() - 5) + "\r\n" + json.substr(5) + "\r\n0\r\n\r\n"},
      {"until close", head + "Connection: close\r\n\r\n" + json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipeDaemon daemon(c.answer);
    auto client = clientFor(daemon.host());
    ASSERT_TRUE(client);
    auto v = client->ServerVersion(Context::Background());
    ASSERT_FALSE(v.err) << v.err.Text();
    EXPECT_EQ(v->Version, "17.03.1-ce");
    std::string req = daemon.received();
    EXPECT_EQ(req.rfind("GET /v1.20/version HTTP/1.1\r\n", 0), 0u) << req;
    EXPECT_NE(req.find("\r\nUser-Agent: engine-api-cli-1.0\r\n"), std::string::npos) << req;
  }
}

TEST(NamedPipe, AnErrorAnswerAndACutOffBody) {
  const std::string message = R"({"message":"No such image"})";
  PipeDaemon refusing(
      "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: " +
      std::to_string(message.size()) + "\r\n\r\n" + message);
  auto err = clientFor(refusing.host())->ImageTag(Context::Background(), "a", "b:c");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("No such image"), std::string::npos) << err.Text();

  PipeDaemon cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"Version\":");
  auto v = clientFor(cut.host())->ServerVersion(Context::Background());
  EXPECT_TRUE(v.err);
}

TEST(NamedPipe, CancellingTheContextAbandonsASilentDaemon) {
  PipeDaemon silent("", true);
  auto client = clientFor(silent.host());
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::thread canceller([cancel = cancel] {
    Sleep(200);
    cancel();
  });
  ULONGLONG start = GetTickCount64();
  auto v = client->ServerVersion(ctx);
  canceller.join();
  ASSERT_TRUE(v.err);
  EXPECT_LT(GetTickCount64() - start, 5000u);
}

TEST(NamedPipe, ASilentDaemonFailsAfterTheStallLimit) {
  using namespace std::chrono_literals;
  PipeDaemon silent("", true);
  auto stream = DialNamedPipe(silent.name(), 300ms);
  ASSERT_FALSE(stream.err) << stream.err.Text();
  ASSERT_FALSE((*stream)->Write("GET /v1.20/version HTTP/1.1\r\nHost: docker\r\n\r\n"));
  char buf[64];
  ULONGLONG start = GetTickCount64();
  auto got = (*stream)->Read(buf, sizeof buf);
  EXPECT_EQ(got.err.Text(), "pipe: nothing sent or received for 300ms");
  EXPECT_GE(GetTickCount64() - start, 250u);
  EXPECT_LT(GetTickCount64() - start, 5000u);
}

TEST(NamedPipe, AFieldThatWouldEndItsLineEarlyIsNeverWritten) {
  PipeDaemon daemon(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
  auto bad =
      Client::New(daemon.host(), "v1.20", nullptr, {{"User-Agent", "cli\r\nX-Injected: yes"}});
  ASSERT_FALSE(bad.err) << bad.err.Text();
  auto refused = (*bad)->ServerVersion(Context::Background());
  ASSERT_TRUE(refused.err);
  EXPECT_NE(refused.err.Text().find("invalid header field value for \"User-Agent\""),
            std::string::npos)
      << refused.err.Text();
  // The daemon's one connection is the next request's.
  ASSERT_FALSE(clientFor(daemon.host())->ServerVersion(Context::Background()).err);
  std::string req = daemon.received();
  EXPECT_NE(req.find("\r\nUser-Agent: engine-api-cli-1.0\r\n"), std::string::npos) << req;
}

TEST(NamedPipe, NoDaemonOnThePipe) {
  auto v = clientFor("npipe:////./pipe/morva-nobody-listens")->ServerVersion(Context::Background());
  EXPECT_EQ(v.err.Text(),
            "Cannot connect to the Docker daemon at npipe:////./pipe/morva-nobody-listens. Is the "
            "docker daemon running?");
}

TEST(Endpoints, EachSchemeHasItsTransport) {
  struct Case {
    const char* host;
    bool ok;
  } cases[] = {
      {"unix:///var/run/docker.sock", true}, {"npipe:////./pipe/docker_engine", true},
      {"tcp://127.0.0.1:2375", true},        {"ssh://user@host", false},
      {"/var/run/docker.sock", false},
  };
  for (const Case& c : cases) {
    auto client = Client::New(c.host, "v1.20", nullptr, {});
    EXPECT_EQ(!client.err, c.ok) << c.host << ": " << client.err.Text();
  }
  EXPECT_EQ(PipePath("//./pipe/docker_engine"), "\\\\.\\pipe\\docker_engine");
}

}  // namespace
}  // namespace morva::docker
