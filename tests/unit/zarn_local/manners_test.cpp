// How the program meets its operator: its version, its flags' errors, the
// banner and its warnings, and the access log.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "api_client.h"
#include "wire.h"

namespace morva::zarnlocal {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int status = -1;  // the exit status; -1 when it was still serving and was stopped
  std::string out, err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs zarn-local with args. One that starts serving is stopped once its
// standard output holds `until`.
Outcome RunZarnLocal(const std::vector<std::string>& args,
                     const std::string& until = "secret key") {
  std::string dir = ::testing::TempDir() + "/manners." + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::string outPath = dir + "/out", errPath = dir + "/err";
  std::vector<std::string> argv = {LocalController::Binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> p(argv.size() + 1, nullptr);
    for (size_t i = 0; i < argv.size(); ++i) p[i] = argv[i].data();
    ::execv(p[0], p.data());
    ::_exit(127);
  }
  Outcome r;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (ReadAll(outPath).find(until) != std::string::npos ||
        std::chrono::steady_clock::now() > deadline) {
      // The warning follows the banner: let it come.
      std::this_thread::sleep_for(100ms);
      ::kill(pid, SIGTERM);
      ::waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  r.status = status == -1 ? -1 : WEXITSTATUS(status);
  r.out = ReadAll(outPath);
  r.err = ReadAll(errPath);
  std::filesystem::remove_all(dir);
  return r;
}

TEST(MannersTest, VersionAndOneLineForEveryBadStart) {
  Outcome version = RunZarnLocal({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("zarn-local ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;

  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--bogus"}, 2, "zarn-local: unknown flag: --bogus; see --help\n"},
      {{"--address", ""},
       2,
       "zarn-local: flag --address: empty; give one such as 127.0.0.1 or ::1; see --help\n"},
      {{"--keys", "/nonexistent/keys.json"},
       1,
       "zarn-local: --keys: open /nonexistent/keys.json: No such file or directory\n"},
      {{"--catalog", "/nonexistent/c.json"},
       1,
       "zarn-local: --catalog: open /nonexistent/c.json: No such file or directory\n"},
      {{"--port", "0", "--journal", "/nonexistent/j.jsonl"},
       1,
       "zarn-local: --journal: open /nonexistent/j.jsonl: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    Outcome r = RunZarnLocal(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
  }
}

TEST(MannersTest, TheBannerBracketsIPv6AndWarnsOfPublicDemoKeys) {
  Outcome six = RunZarnLocal({"--port", "0", "--address", "::1"});
  if (six.status == 1) GTEST_SKIP() << "no IPv6 loopback here: " << six.err;
  EXPECT_EQ(six.out.rfind("zarn-local listening on http://[::1]:", 0), 0u) << six.out;
  EXPECT_EQ(six.err, "");

  Outcome open = RunZarnLocal({"--port", "0", "--address", "0.0.0.0"});
  EXPECT_EQ(open.out.rfind("zarn-local listening on http://0.0.0.0:", 0), 0u) << open.out;
  EXPECT_NE(open.err.find(
                "warning: 0.0.0.0 is reached from other machines, and the demo keys are public"),
            std::string::npos)
      << open.err;
}

TEST(MannersTest, TheAccessLogHasALinePerRequestUnlessQuiet) {
  LocalController lc;
  ASSERT_FALSE(lc.Start().err);
  auto req = SignedRequest(lc.port(), kAlice, "GET", "/v1/regions?x=1");
  req.headers.emplace_back("X-Reqid", "reqid-of-the-test");
  EXPECT_EQ(testing::SendHttp(lc.port(), req).value.status, 200);
  EXPECT_EQ(Send(lc, kAlice, "GET", "/v1/nope").status, 404);
  std::string log = lc.Stderr();
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << log;
  // 2017-06-01T08:00:01.250Z GET /v1/regions 200 0.1ms reqid-of-the-test
  std::istringstream first(lines[0]);
  std::string time, method, path, status, ms, reqid;
  first >> time >> method >> path >> status >> ms >> reqid;
  EXPECT_FALSE(ParseTime(time).err) << lines[0];
  EXPECT_EQ(method + " " + path + " " + status, "GET /v1/regions 200");
  EXPECT_EQ(ms.substr(ms.size() - 2), "ms");
  EXPECT_EQ(reqid, "reqid-of-the-test");
  EXPECT_NE(lines[1].find(" GET /v1/nope 404 "), std::string::npos) << lines[1];
  EXPECT_FALSE(lc.Stop());

  testing::LocalControllerOptions quiet;
  quiet.extraArgs = {"--quiet"};
  ASSERT_FALSE(lc.Start(quiet).err);
  EXPECT_EQ(Send(lc, kAlice, "GET", "/v1/regions").status, 200);
  EXPECT_EQ(lc.Stderr(), "");
  EXPECT_FALSE(lc.Stop());
}

}  // namespace
}  // namespace morva::zarnlocal
