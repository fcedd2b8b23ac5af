// MORVACTL_TIMEOUT through the real binary, against a controller of the
// test's own that accepts and then says nothing, or stops halfway through
// its answer: without the variable both would hold the command for the
// transport's five minutes of silence.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "process.h"
#include "support/loopback_server.h"

namespace morva::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackServer;

const char kBinary[] = MORVA_E2E_BINARY;
const char kStamp[] = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

class CommandTimeout : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "morva-timeout-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // Keys are stored whatever the controller says: here nobody listens,
    // so the login itself fails.
    ASSERT_EQ(Run(Hosts("http://127.0.0.1:1"), {"login", "-u", "ak", "-p", "sk"}).status, 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Hosts(const std::string& controller) {
    std::string path = (root_ / ("hosts" + std::to_string(++files_) + ".json")).string();
    std::ofstream(path) << R"({"zarn-controller": ")" << controller << R"("})";
    return path;
  }
  ProcessResult Run(const std::string& hosts, std::vector<std::string> args,
                    const std::string& timeout = "") {
    ProcessSpec spec{.program = kBinary,
                     .argv = {"morvactl", "--hosts_config", hosts},
                     .env = {"PATH=/usr/bin:/bin", "HOME=" + root_.string()},
                     .dir = root_.string(),
                     .stdinText = "",
                     .timeoutSeconds = 30};
    for (auto& a : args) spec.argv.push_back(std::move(a));
    if (!timeout.empty()) spec.env.push_back("MORVACTL_TIMEOUT=" + timeout);
    return RunProcess(spec);
  }

  fs::path root_;
  int files_ = 0;
};

TEST_F(CommandTimeout, EndsACommandWhoseControllerFallsSilent) {
  using Conn = LoopbackServer::Conn;
  struct Case {
    const char* name;
    LoopbackServer::Handler script;
  } cases[] = {
      {"accepts and never answers", [](Conn& c) { c.ReadHead(), c.Hold(); }},
      {"stops halfway through the answer",
       [](Conn& c) {
         c.ReadHead();
         c.Write(
             "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
             "Content-Length: 100\r\n\r\n[{\"name\":");
         c.Hold();
       }},
  };
  const std::regex line(std::string(kStamp) +
                        "Error context deadline exceeded: context deadline exceeded "
                        "\\(Request ID: [-_A-Za-z0-9]{16}\\)\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer controller(c.script);
    std::string hosts = Hosts(controller.Url(""));
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = Run(hosts, {"list"}, "400ms");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err, line)) << r.err;
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 10s);
    EXPECT_EQ(controller.accepted(), 1);
  }
}

TEST_F(CommandTimeout, ABadValueIsOneErrorLineAndSendsNothing) {
  struct Case {
    const char* value;
    const char* err;
  } cases[] = {
      {"abc", R"(MORVACTL_TIMEOUT: time: invalid duration "abc")"},
      {"90", R"(MORVACTL_TIMEOUT: time: missing unit in duration "90")"},
      {"2 m", R"(MORVACTL_TIMEOUT: time: unknown unit " m" in duration "2 m")"},
      {"-1s", R"(MORVACTL_TIMEOUT: negative duration "-1s")"},
  };
  LoopbackServer controller([](LoopbackServer::Conn& c) { c.ReadHead(); });
  std::string hosts = Hosts(controller.Url(""));
  for (const Case& c : cases) {
    ProcessResult r = Run(hosts, {"list"}, c.value);
    EXPECT_EQ(r.status, 1) << c.value;
    EXPECT_EQ(r.out, "") << c.value;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(std::string(kStamp) + ".*\n"))) << r.err;
    EXPECT_EQ(r.err.substr(r.err.find(' ', 11) + 1), std::string(c.err) + "\n") << c.value;
  }
  EXPECT_EQ(controller.accepted(), 0);
}

TEST_F(CommandTimeout, ZeroOrAnAmpleLimitLetsTheCommandFinish) {
  LoopbackServer controller([](LoopbackServer::Conn& c) {
    c.ReadHead();
    c.Write(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n"
        R"([{"name":"demo"}])");
  });
  std::string hosts = Hosts(controller.Url(""));
  for (const char* value : {"0", "10m", "1.5h", "2500000h"}) {
    ProcessResult r = Run(hosts, {"list"}, value);
    EXPECT_EQ(r.status, 0) << value << ": " << r.err;
    EXPECT_EQ(r.out, "Name      Mode      Desc\ndemo                \n") << value;
  }
}

}  // namespace
}  // namespace morva::e2e
