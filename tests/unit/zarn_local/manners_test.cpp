// How the program meets its operator: its version, its flags' errors, the
// banner and its warnings, the access log, and the files it keeps.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "api_client.h"
#include "program.h"
#include "raw_client.h"
#include "record_json.h"

namespace morva::zarnlocal {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int status;  // the exit status; -1 when it served until stopped
  std::string out, err;
};

Outcome RunZarnLocal(const std::vector<std::string>& args) {
  Program p(args);
  int status = p.Wait();
  p.Stop();
  return {status, p.Out(), p.Err()};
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
      {{"--runtime", "kubernetes"},
       2,
       "zarn-local: flag --runtime: want records, docker or swarm, got kubernetes; see --help\n"},
      {{"--docker-host", "ftp://host"},
       2,
       "zarn-local: flag --docker-host: unsupported protocol ftp in docker host `ftp://host`; "
       "see --help\n"},
      // A daemon that does not answer is said before the server listens.
      {{"--runtime", "docker", "--docker-host", "unix:///nonexistent/docker.sock"},
       1,
       "zarn-local: --runtime docker: the Docker daemon at unix:///nonexistent/docker.sock does "
       "not answer: Cannot connect to the Docker daemon at unix:///nonexistent/docker.sock. Is "
       "the docker daemon running?\n"},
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

// The state and the journal belong to one process, and only its owner
// reads them; a link planted where the state goes is not written through.
TEST(MannersTest, TheFilesAreOwnedByOneProcessAndItsUser) {
  LocalController lc;
  testing::LocalControllerOptions o;
  o.stateFile = ::testing::TempDir() + "/owned." + std::to_string(::getpid()) + ".json";
  ASSERT_FALSE(lc.Start(o).err);
  Outcome second = RunZarnLocal({"--port", "0", "--state", o.stateFile});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "zarn-local: --state: " + o.stateFile +
                            " is in use by another zarn-local (process " +
                            std::to_string(lc.pid()) + ")\n");

  EXPECT_EQ(Send(lc, kAlice, "POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})").status,
            200);
  auto stateMode = std::filesystem::status(o.stateFile).permissions();
  EXPECT_EQ(stateMode & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  auto perms = std::filesystem::status(lc.dir() + "/journal.jsonl").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto journal = lc.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].Header("Authorization"), "Kelvo " + kAlice.accessKey + ":<redacted>");
  EXPECT_FALSE(lc.Stop());
  for (const char* end : {"", ".lock", "-wal", "-shm"}) std::filesystem::remove(o.stateFile + end);

  // A state file that is a link is not followed: what it points to stays.
  std::string victim = o.stateFile + ".victim";
  std::ofstream(victim) << "untouched";
  std::filesystem::create_symlink(victim, o.stateFile);
  Outcome linked = RunZarnLocal({"--port", "0", "--state", o.stateFile});
  EXPECT_EQ(linked.status, 1) << linked.err;
  EXPECT_EQ(ReadAll(victim), "untouched");
  for (const char* end : {"", ".lock", ".victim"}) std::filesystem::remove(o.stateFile + end);
}

// With few descriptors the connections make room for each other, and the
// state still has the descriptors its saves need.
TEST(MannersTest, TheConnectionLimitLeavesRoomForTheFiles) {
  std::string keys = ::testing::TempDir() + "/keys." + std::to_string(::getpid()) + ".json";
  std::string state = keys + ".state";
  std::ofstream(keys) << R"({")" << kAlice.accessKey << R"(": ")" << kAlice.secretKey << R"("})";
  Program p({"--port", "0", "--keys", keys, "--state", state, "--idle-timeout", "60"}, 64);
  ASSERT_EQ(p.Wait(), -1) << p.Err();
  std::vector<std::unique_ptr<RawClient>> idle(80);
  for (auto& c : idle) c = std::make_unique<RawClient>(p.port());
  std::this_thread::sleep_for(200ms);
  for (int i = 0; i < 3; ++i) {
    std::string name = "v" + std::to_string(i);
    auto a =
        testing::SendHttp(p.port(), SignedRequest(p.port(), kAlice, "POST", "/v1/vexas",
                                                  R"({"name":")" + name + R"(","mode":"PUBLIC"})"));
    ASSERT_FALSE(a.err) << a.err.Text();
    EXPECT_EQ(a.value.status, 200) << a.value.body;
  }
  p.Stop();
  EXPECT_NE(ReadAll(state).find("v2"), std::string::npos);
  for (const auto& f : {keys, state, state + ".lock"}) std::filesystem::remove(f);
}

}  // namespace
}  // namespace morva::zarnlocal
