// push and pull against a scripted daemon: old, silent, unreachable, and
// progress streams that report an error or break off.
#include "unit/docker/fake_daemon.h"

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "e2e/docker/fixture.h"
#include "http/url.h"
#include "support/pty_session.h"
#include "support/terminal_screen.h"

namespace morva::e2e {
namespace {

using docker::testing::FakeDaemon;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

constexpr char kRegistry[] = "127.0.0.1:5000";

class ScriptedDaemon : public ImageCommandTest {
 protected:
  void SetUp() override {
    StartController(kRegistry, "secret");
    daemon_ = std::make_unique<FakeDaemon>(zarn_.dir() + "/docker.sock");
    ASSERT_TRUE(daemon_->ok());
  }
  void TearDown() override {
    daemon_.reset();
    ImageCommandTest::TearDown();
  }
  std::string host() const { return "unix://" + daemon_->path(); }

  void Answer(const std::string& method, const std::string& path, int status,
              const std::string& body) {
    daemon_->Route(method, path, [status, body](const FakeDaemon::Request&, FakeDaemon::Conn& c) {
      c.Write(FakeDaemon::Answer(status, body));
    });
  }
  // A daemon that finds and tags app:v1, then answers the transfer with
  // the given stream, cut off when complete is false. The registry name
  // names nothing until the tag gives it to app:v1.
  void ScriptTransfer(const std::string& path, const std::string& stream, bool complete) {
    std::string full = FullName(kRegistry, "app:v1");
    Answer("GET", "/v1.20/version", 200, R"({"Version":"20.10.24"})");
    std::string tagged = R"({"Id":"sha256:5f70bf18a086","RepoTags":["app:v1",")" + full + R"("]})";
    auto inspected = std::make_shared<std::atomic<int>>(0);
    daemon_->Route("GET", "/v1.20/images/" + full + "/json",
                   [inspected, tagged](const FakeDaemon::Request&, FakeDaemon::Conn& c) {
                     c.Write(++*inspected == 1
                                 ? FakeDaemon::Answer(404, R"({"message":"No such image"})")
                                 : FakeDaemon::Answer(200, tagged));
                   });
    Answer("GET", "/v1.20/images/json", 200, R"([{"Id":"sha256:5f70bf18a086"}])");
    Answer("POST", "/v1.20/images/sha256:5f70bf18a086/tag", 201, "");
    Answer("DELETE", "/v1.20/images/" + full, 200, "[]");
    daemon_->Route("POST", path,
                   [stream, complete](const FakeDaemon::Request&, FakeDaemon::Conn& c) {
                     c.Write(FakeDaemon::kStreamHead);
                     c.Write(FakeDaemon::Chunk(stream));
                     if (complete) c.Write(FakeDaemon::kStreamEnd);
                   });
  }
  std::vector<std::string> Seen() {
    std::vector<std::string> seen;
    for (const auto& r : daemon_->Seen()) seen.push_back(r.method + " " + r.target);
    return seen;
  }

  std::unique_ptr<FakeDaemon> daemon_;
};

TEST_F(ScriptedDaemon, RefusesDaemonsOlderThan112) {
  Answer("GET", "/v1.20/version", 200, R"({"Version":"1.11.2"})");
  for (const char* command : {"push", "pull"}) {
    if (std::string(command) == "pull") {
      ASSERT_FALSE(zarn_.AddImage(testing::kAlice, "app", "v1"));
    }
    RunResult r = Run({command, "app:v1"}, host());
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_THAT(r.err, MatchesRegex(std::string(kStampPattern) +
                                    "Docker version 1\\.11\\.2 not supported, please upgrade to "
                                    "at least 1\\.12\n"))
        << command;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(ScriptedDaemon, GivesUpOnASilentDaemonAfterFiveSeconds) {
  daemon_->Route("*", "", [](const FakeDaemon::Request&, FakeDaemon::Conn& c) { c.Hold(); });
  auto start = std::chrono::steady_clock::now();
  RunResult r = Run({"push", "app:v1"}, host());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, MatchesRegex(std::string(kStampPattern) +
                                  "Cannot connect to the Docker daemon\\. Is 'docker -d' running "
                                  "on this host\\?\n"));
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(30));
}

// A socket file that nobody listens on any more: bound, then left.
std::string StaleSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  close(fd);
  return path;
}

TEST_F(ScriptedDaemon, AnUnreachableDaemonIsNamedByItsEndpoint) {
  const std::string missing = "unix://" + zarn_.dir() + "/nobody.sock";
  const std::string stale = "unix://" + StaleSocket(zarn_.dir() + "/stale.sock");
  for (const std::string& host : {missing, stale}) {
    for (const char* command : {"push", "pull"}) {
      if (std::string(command) == "pull") (void)zarn_.AddImage(testing::kAlice, "app", "v1");
      RunResult r = Run({command, "app:v1"}, host);
      EXPECT_EQ(r.status, 1) << command << " " << host;
      EXPECT_EQ(
          r.err.substr(std::min(r.err.size(), size_t{20})),
          "Cannot connect to the Docker daemon at " + host + ". Is the docker daemon running?\n")
          << r.err;
      EXPECT_EQ(r.out, "");
    }
  }

  RunResult r = Run({"push", "app:v1"}, "/var/run/docker.sock");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("dockerclient.NewClient error: \""));
}

// Runs the current test again in a child process as the user nobody;
// its exit status, or -1 when it cannot be started so.
int RunAgainAsNobody() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  pid_t pid = fork();
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(77);
    // A checkout in a folder only its owner may enter (mktemp -d) keeps
    // nobody from the programs the test runs.
    if (access(MORVA_E2E_BINARY, X_OK) != 0 ||
        access(testing::LocalController::Binary().c_str(), X_OK) != 0) {
      _exit(77);
    }
    execl("/proc/self/exe", "docker_e2e_test", filter.c_str(), static_cast<char*>(nullptr));
    _exit(77);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 77 ? -1 : WEXITSTATUS(status);
}

TEST_F(ScriptedDaemon, ASocketThatIsNotOursToUseSaysSo) {
  if (geteuid() == 0) {
    // Root passes every socket's permissions.
    int status = RunAgainAsNobody();
    if (status < 0) {
      GTEST_SKIP() << "run as root, and the test cannot run again as nobody (or nobody cannot "
                      "reach its programs)";
    }
    EXPECT_EQ(status, 0) << "the run as nobody failed; its output is above";
    return;
  }
  ASSERT_EQ(chmod(daemon_->path().c_str(), 0), 0);
  RunResult r = Run({"push", "app:v1"}, host());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(std::min(r.err.size(), size_t{20})),
            "permission denied while trying to connect to the Docker daemon socket at " + host() +
                ": Get \"http://docker/v1.20/version\": dial unix " + daemon_->path() +
                ": connect: permission denied\n");
  EXPECT_TRUE(daemon_->Seen().empty());
}

TEST_F(ScriptedDaemon, AStreamReportingAnErrorFailsThePushAndStillRemovesTheName) {
  std::string full = FullName(kRegistry, "app:v1");
  ScriptTransfer("/v1.20/images/" + full.substr(0, full.rfind(':')) + "/push",
                 "{\"status\":\"Preparing\",\"id\":\"5f70bf18a086\"}\n"
                 "{\"errorDetail\":{\"code\":401,\"message\":\"unauthorized\"},\"error\":\"x\"}\n",
                 true);
  RunResult r = Run({"push", "myrepo/app:v1"}, host());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "5f70bf18a086: Preparing\n");
  EXPECT_THAT(r.err, MatchesRegex(std::string(kStampPattern) +
                                  "Image push error: Authentication is required\\.\n"));
  // What the registry name names is asked before the tag moves it.
  EXPECT_THAT(Seen(), ::testing::ElementsAre(
                          "GET /v1.20/version", "GET /v1.20/images/" + full + "/json",
                          "GET /v1.20/images/json?filter=myrepo%2Fapp%3Av1",
                          "POST /v1.20/images/sha256:5f70bf18a086/tag?repo=" +
                              http::QueryEscape(full.substr(0, full.rfind(':'))) + "&tag=v1",
                          "GET /v1.20/images/" + full + "/json", HasSubstr("/push?tag=v1"),
                          "DELETE /v1.20/images/" + full + "?noprune=1"));
}

TEST_F(ScriptedDaemon, ABrokenStreamFailsTheTransfer) {
  std::string full = FullName(kRegistry, "app:v1");
  ScriptTransfer("/v1.20/images/" + full.substr(0, full.rfind(':')) + "/push",
                 "{\"status\":\"Pushing\",\"id\":\"5f70bf18a086\"}\n{\"status\":\"Pus", false);
  RunResult r = Run({"push", "app:v1"}, host());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, MatchesRegex(std::string(kStampPattern) + "Image push error: .+\n"));
  EXPECT_EQ(Seen().back(), "DELETE /v1.20/images/" + full + "?noprune=1");

  ASSERT_FALSE(zarn_.AddImage(testing::kAlice, "app", "v1"));
  ScriptTransfer("/v1.20/images/create", "{\"error\":\"manifest unknown\"}\n", true);
  r = Run({"pull", "app:v1"}, host());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err,
              MatchesRegex(std::string(kStampPattern) + "Image pull error: manifest unknown\n"));
  EXPECT_THAT(Seen().back(), HasSubstr("/images/create?fromImage="));
}

TEST_F(ScriptedDaemon, AFailedRemovalOnlyWarns) {
  std::string full = FullName(kRegistry, "app:v1");
  ScriptTransfer("/v1.20/images/" + full.substr(0, full.rfind(':')) + "/push",
                 "{\"status\":\"v1: digest: sha256:4b6e size: 528\"}\n", true);
  Answer("DELETE", "/v1.20/images/" + full, 409, R"({"message":"conflict"})");
  RunResult r = Run({"push", "app:v1"}, host());
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, MatchesRegex("v1: digest: sha256:4b6e size: 528\nPush image succeed, total "
                                  "time elapsed [0-9.]+(ns|µs|ms|s), run `morvactl image` to view "
                                  "the image\\.\n"));
  EXPECT_THAT(r.err, MatchesRegex(std::string(kStampPattern) +
                                  "The tagged docker image deleted failed\\. You could delete the "
                                  "image by ` docker rmi " +
                                  full + " ` \n"));
}

// Writes head, then unit over and over in large writes until size bytes
// have gone or the client hangs up.
void Flood(FakeDaemon::Conn& c, const std::string& head, const std::string& unit, size_t size) {
  std::string block;
  while (block.size() < (1 << 20)) block += unit;
  if (!c.Write(head)) return;
  for (size_t sent = 0; sent < size; sent += block.size()) {
    if (!c.Write(block)) return;
  }
}

// Every answer the tool reads whole and every progress message is read up
// to 1 MiB: a daemon sending 200 MiB of one ends the command at once with
// one error line, in little memory. A daemon's words never steer the
// terminal either.
TEST_F(ScriptedDaemon, ReadsEachAnswerAndProgressMessageUpToABound) {
  const std::string full = FullName(kRegistry, "app:v1");
  const std::string push = "/v1.20/images/" + full.substr(0, full.rfind(':')) + "/push";
  constexpr size_t huge = size_t{200} << 20;
  auto stated = [](const std::string& open) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(open.size() + huge) + "\r\n\r\n" + open;
  };
  auto flooding = [&](const std::string& method, const std::string& path, const std::string& head,
                      const std::string& unit) {
    daemon_->Route(method, path, [head, unit](const FakeDaemon::Request&, FakeDaemon::Conn& c) {
      Flood(c, head, unit, huge);
    });
  };
  struct Row {
    const char* name;
    std::function<void()> script;
    const char* line;  // after the time stamp
  } rows[] = {
      {"version", [&] { flooding("GET", "/v1.20/version", stated(R"({"Version":")"), "1"); },
       "the Docker daemon's answer is larger than 1 MiB"},
      {"image list",
       [&] {
         ScriptTransfer(push, "", true);
         flooding("GET", "/v1.20/images/json", stated(R"([{"Id":")"), "a");
       },
       "the Docker daemon's answer is larger than 1 MiB"},
      {"progress without a newline",
       [&] {
         ScriptTransfer(push, "", true);
         flooding("POST", push, std::string(FakeDaemon::kStreamHead),
                  FakeDaemon::Chunk(R"({"status":"Pushing)" + std::string(4000, 'g')));
       },
       "Image push error: a progress message of the Docker daemon is larger than 1 MiB"},
      {"controls in a daemon's error",
       [&] {
         Answer("GET", "/v1.20/version", 500,
                R"({"message":"bad\u001b[2J\r\n2017/01/01 00:00:00 forged"})");
       },
       R"(Error response from daemon: bad\x1b[2J\r\n2017/01/01 00:00:00 forged)"},
  };
  for (const Row& row : rows) {
    row.script();
    auto start = std::chrono::steady_clock::now();
    RunResult r = Run({"push", "app:v1"}, host(), std::chrono::seconds(20));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << row.name;
    EXPECT_EQ(r.status, 1) << row.name;
    EXPECT_EQ(r.err.substr(std::min(r.err.size(), size_t{20})), std::string(row.line) + "\n")
        << row.name << ": " << r.err.substr(0, 400);
    EXPECT_THAT(r.err.substr(0, 20), MatchesRegex(kStampPattern)) << row.name;
    EXPECT_LT(r.peakKiB, 128 * 1024) << row.name << ": KiB resident at the peak";
  }
}

// Progress lines of about 90 columns, the way the daemon writes them for
// a wide terminal, on a terminal of 80: each layer keeps its one row.
TEST_F(ScriptedDaemon, DrawsOneRowPerLayerOnANarrowTerminal) {
  std::string full = FullName(kRegistry, "app:v1");
  std::string repo = full.substr(0, full.rfind(':'));
  auto pushing = [](const char* id, const char* bar, const char* figures) {
    return std::string(R"({"status":"Pushing","progressDetail":{"current":1,"total":2},)") +
           R"("progress":"[)" + bar + "] " + figures + R"(","id":")" + id + "\"}\n";
  };
  std::string stream = R"({"status":"The push refers to repository [)" + repo + "]\"}\n" +
                       R"({"status":"Preparing","progressDetail":{},"id":"5f70bf18a086"})" + "\n" +
                       R"({"status":"Preparing","progressDetail":{},"id":"9c27e219663c"})" + "\n" +
                       pushing("5f70bf18a086", "======>                                           ",
                               " 4.262MB/31.46MB") +
                       pushing("9c27e219663c", "==>                                               ",
                               " 1.114MB/31.46MB") +
                       pushing("5f70bf18a086", "==================================>               ",
                               " 21.96MB/31.46MB") +
                       pushing("9c27e219663c", "=============================================>    ",
                               " 28.84MB/31.46MB") +
                       R"({"status":"Pushed","progressDetail":{},"id":"5f70bf18a086"})" + "\n" +
                       R"({"status":"v1: digest: sha256:4b6e size: 528"})" + "\n";
  ScriptTransfer("/v1.20/images/" + repo + "/push", stream, true);

  std::vector<std::string> direct = Argv({"push", "app:v1"});
  // Standard input stays the terminal, whose width is the one drawn for.
  std::vector<std::string> piped = {"sh", "-c", R"("$0" "$@" | cat)", MORVA_E2E_BINARY};
  piped.insert(piped.end(), direct.begin() + 1, direct.end());
  struct Case {
    const char* how;
    std::string program;
    std::vector<std::string> argv;
  } cases[] = {
      {"on the terminal", MORVA_E2E_BINARY, direct},
      {"through a pipe", "/bin/sh", piped},
  };
  for (const auto& c : cases) {
    testing::PtySession session;
    ASSERT_TRUE(session.Start(c.program, c.argv, Environment(host()), 80)) << c.how;
    EXPECT_EQ(session.Wait(30000), 0) << c.how << "\n" << session.screen();
    testing::TerminalScreen screen(80);
    screen.Write(session.screen());
    auto lines = screen.Lines();
    // The last line, the tool's own, wraps.
    ASSERT_EQ(lines.size(), 6u) << c.how << "\n" << session.screen();
    EXPECT_EQ(lines[0], "The push refers to repository [" + repo + "]") << c.how;
    EXPECT_EQ(lines[1], "5f70bf18a086: Pushed") << c.how;
    EXPECT_EQ(lines[2], "9c27e219663c: Pushing  28.84MB/31.46MB") << c.how;
    EXPECT_EQ(lines[3], "v1: digest: sha256:4b6e size: 528") << c.how;
    EXPECT_THAT(lines[4] + lines[5],
                MatchesRegex("Push image succeed, total time elapsed .+, run `.*morvactl image` to "
                             "view the image\\."))
        << c.how;
  }
}

TEST_F(ScriptedDaemon, TheTraceOfAPullHidesTheRegistryCredentialAndChangesNoOutput) {
  ASSERT_FALSE(zarn_.AddImage(testing::kAlice, "app", "v1"));
  Answer("GET", "/v1.20/version", 200, R"({"Version":"20.10.24"})");
  daemon_->Route(
      "POST", "/v1.20/images/create", [](const FakeDaemon::Request&, FakeDaemon::Conn& c) {
        c.Write(FakeDaemon::kStreamHead);
        c.Write(
            FakeDaemon::Chunk("{\"status\":\"Pulling fs layer\",\"id\":\"5f70bf18a086\"}\r\n"
                              "{\"status\":\"Pull complete\",\"id\":\"5f70bf18a086\"}\r\n"));
        c.Write(FakeDaemon::kStreamEnd);
      });
  // The one figure that differs from run to run.
  auto steady = [](const std::string& out) {
    return std::regex_replace(out, std::regex("elapsed [0-9.]+(ns|µs|ms|s)"), "elapsed T");
  };
  RunResult plain = Run({"pull", "app:v1"}, host());
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  zarn_.ClearJournal();
  size_t seenBefore = daemon_->Seen().size();

  extraEnv_ = {"MORVACTL_DEBUG=api"};
  RunResult traced = Run({"pull", "app:v1"}, host());
  EXPECT_EQ(traced.status, 0);
  EXPECT_EQ(steady(traced.out), steady(plain.out));
  std::vector<FakeDaemon::Request> seen = daemon_->Seen();
  seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(seenBefore));
  ASSERT_EQ(seen.size(), 2u);
  const std::string credential = seen[1].headers["x-registry-auth"];
  ASSERT_FALSE(credential.empty());

  const std::string& trace = traced.err;
  EXPECT_THAT(trace, HasSubstr("> X-Registry-Auth: <redacted>\n"));
  EXPECT_THAT(trace, HasSubstr(R"("token":"<redacted>")")) << "the controller's image token";
  EXPECT_THAT(trace, HasSubstr("< {\"status\":\"Pull complete\",\"id\":\"5f70bf18a086\"}\n"));
  EXPECT_THAT(trace, Not(HasSubstr(credential)));
  EXPECT_THAT(trace, Not(HasSubstr(R"("secret")")));
  EXPECT_THAT(trace, Not(HasSubstr(testing::kAlice.secretKey)));
  // One block per exchange with the controller and the daemon, all under
  // the command's request id.
  std::smatch m;
  std::set<std::string> ids;
  size_t blocks = 0;
  for (auto it = trace.cbegin();
       std::regex_search(it, trace.cend(), m, std::regex("\\* request id: (\\S+)\n"));
       it = m.suffix().first) {
    ids.insert(m[1]);
    ++blocks;
  }
  EXPECT_EQ(blocks, zarn_.Journal().size() + seen.size());
  EXPECT_EQ(ids.size(), 1u) << trace;
  EXPECT_THAT(trace, HasSubstr("* GET http://docker/v1.20/version\n"));
}

TEST_F(ScriptedDaemon, ChecksTheCommandLineAfterTheLogin) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"push"}, "Missing docker image name, run `docker images` to find one."},
      {{"push", "a", "b"}, "Missing docker image name, run `docker images` to find one."},
      {{"pull"}, "Missing docker image name, run `morvactl image` to find one."},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.args, host());
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_THAT(r.out, ::testing::StartsWith(std::string(c.message) + "\n\n")) << c.args[0];
  }
  EXPECT_TRUE(daemon_->Seen().empty()) << "the daemon is not asked";

  // Not logged in: the client assembly fails before the arguments count.
  std::filesystem::remove_all(home_);
  RunResult r = Run({"push"}, host());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Please login with access key/secret key first."));
}

}  // namespace
}  // namespace morva::e2e
