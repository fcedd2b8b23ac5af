// MORVACTL_DEBUG=api through the real binary against zarn-local: the trace
// goes to standard error alone, has a block for every request the
// controller received, and shows neither the signature nor the secret key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "support/local_controller.h"
#include "tool_run.h"

namespace morva::e2e {
namespace {

using ::testing::HasSubstr;
using testing::kAlice;
using testing::LocalController;
using ::testing::Not;

constexpr char kTime[] = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";

class ApiTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = zarn_.Start();
    ASSERT_FALSE(port.err) << port.err.Text();
    // A log answer well past what a block shows of a body.
    ASSERT_FALSE(zarn_.SeedLogs(kAlice, "demo", "v1", "z0", 100));
    zarn_.ClearJournal();
  }
  ProcessResult run(std::vector<std::string> args, const std::string& debug = "") {
    args.insert(args.begin(), {"--hosts_config", zarn_.HostsConfigFile()});
    ProcessSpec spec = ToolRun(box_, args);
    spec.env.push_back("MORVACTL_ACCESS_KEY=" + kAlice.accessKey);
    spec.env.push_back("MORVACTL_SECRET_KEY=" + kAlice.secretKey);
    if (!debug.empty()) spec.env.push_back("MORVACTL_DEBUG=" + debug);
    return RunProcess(spec);
  }

  LocalController zarn_;
  Sandbox box_;
};

TEST_F(ApiTraceTest, LeavesStandardOutputAsItIsAndHidesTheSignature) {
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"region"},
      {"release", "demo", "-d"},
      {"log", "demo", "v1", "--region", "z0", "--size", "100"},
      {"release", "nosuch"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
    ProcessResult plain = run(args);
    zarn_.ClearJournal();
    ProcessResult traced = run(args, "api");
    EXPECT_EQ(traced.out, plain.out);
    EXPECT_EQ(traced.status, plain.status);
    if (plain.status == 0) {
      EXPECT_EQ(plain.err, "");
    }

    const std::vector<testing::JournalRecord> sent = zarn_.Journal();
    ASSERT_FALSE(sent.empty());
    for (const auto& r : sent) {
      std::string target = r.path + (r.query.empty() ? "" : "?" + r.query);
      EXPECT_THAT(traced.err,
                  HasSubstr("* " + r.method + " " + zarn_.BaseUrl() + target +
                            "\n* request id: " + r.Header("X-Reqid") + "\n> Authorization: Kelvo " +
                            kAlice.accessKey + ":<redacted>\n"));
    }
    // No signature (27 characters of URL-safe base64 and "=") anywhere.
    EXPECT_THAT(traced.err, Not(::testing::ContainsRegex(":[-_A-Za-z0-9]{27}=")));
    EXPECT_THAT(traced.err, Not(HasSubstr(kAlice.secretKey)));
    if (args[0] == "log") {
      EXPECT_THAT(traced.err, ::testing::ContainsRegex("\n< \\[2048 of [0-9]+ bytes shown\\]\n"));
    }
    if (plain.status != 0) {
      // The error line comes last, with the request id of the block above.
      std::string id = sent.back().Header("X-Reqid");
      EXPECT_TRUE(std::regex_search(
          traced.err, std::regex("\\* answered in [^\n]*\n" + std::string(kTime) +
                                 "Error NotFound: [^\n]* \\(Request ID: " + id + "\\)\n$")))
          << traced.err;
    }
  }
}

TEST_F(ApiTraceTest, ShowsTheRequestBodyAndTakesApiOneOrTrue) {
  ProcessResult traced = run({"register", "demo2", "-d", "from CI"}, "api");
  EXPECT_EQ(traced.status, 0) << traced.err;
  EXPECT_THAT(traced.err, HasSubstr("> Content-Type: application/json\n"));
  EXPECT_THAT(traced.err, HasSubstr(">\n> {\"name\":\"demo2\",\"mode\":\"PRIVATE\",\"desc\":"
                                    "\"from CI\"}\n< 200\n"));
  zarn_.ClearJournal();

  // The habit of other tools' debug variables.
  for (const char* on : {"1", "true"}) {
    ProcessResult same = run({"list"}, on);
    EXPECT_EQ(same.status, 0) << on << same.err;
    EXPECT_THAT(same.err, HasSubstr("* GET http://127.0.0.1:")) << on;
  }
  zarn_.ClearJournal();

  for (const char* value : {"2", "yes", "API"}) {
    ProcessResult other = run({"list"}, value);
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.out, "");
    EXPECT_TRUE(std::regex_match(
        other.err, std::regex(std::string(kTime) + "MORVACTL_DEBUG: unknown value \"" + value +
                              "\", the trace of HTTP exchanges is "
                              "MORVACTL_DEBUG=api\n")))
        << other.err;
  }
  EXPECT_EQ(zarn_.TakeReceived(), "");
  // A command that sends nothing traces nothing.
  ProcessResult version = run({"--version"}, "api");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, run({"--version"}).out);
}

}  // namespace
}  // namespace morva::e2e
