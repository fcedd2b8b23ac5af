#include "session/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/sign.h"
#include "base/base64.h"
#include "credentials/store.h"
#include "errors/cli_error.h"
#include "http/bytes_reader.h"
#include "httpclient/curl_transport.h"
#include "session/command_errors.h"
#include "unit/httpclient/test_server.h"
#include "unit/session/scratch_home.h"
#include "unit/session/test_invocation.h"

namespace morva::commands {
namespace {

using morva::testing::HeaderOf;
using morva::testing::TestServer;
using testing::testInvocation;

class ClientAssemblyTest : public ::testing::Test {
 protected:
  std::string WriteFile(const std::string& name, const std::string& text) {
    return home_.WriteFile(name, text);
  }
  ScratchHome home_;
  // A command started in no folder of its own, at home_.
  const Invocation typed = testInvocation(home_.Env());
};

TEST_F(ClientAssemblyTest, ChoosesTheEndpointFromTheRootFlags) {
  std::string hosts =
      WriteFile("hosts.json", R"({"ZARN-CONTROLLER":"http://10.0.0.5:8080","zarn-host":)"
                              R"("10.0.0.5:8080","other":[1,2]})");
  std::string empty = WriteFile("empty.json", "{}");
  std::string missing = home_.Path("missing.json");
  struct Case {
    RootOptions options;
    env want;
  } cases[] = {
      {{false, "", false}, envProd},
      // The local flag wins; the file is not even read.
      {{true, missing, false}, {"http://127.0.0.1:3214", "127.0.0.1:3214", ""}},
      {{false, hosts, false}, {"http://10.0.0.5:8080", "10.0.0.5:8080", ""}},
      {{false, empty, false}, {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.hostsConfigFile);
    Result<env> got = chooseVexaEnv(c.options, typed);
    ASSERT_FALSE(got.err) << got.err.Text();
    EXPECT_EQ(got->ZarnController, c.want.ZarnController);
    EXPECT_EQ(got->ZarnHost, c.want.ZarnHost);
    EXPECT_EQ(got->Indexd, c.want.Indexd);
  }
  EXPECT_EQ(envProd.ZarnController.rfind("https://", 0), 0u);
}

// The command does not change folders: a relative path names what it
// names where the command started, whatever the process's folder.
TEST_F(ClientAssemblyTest, ARelativeHostFileIsTakenFromWhereTheCommandStarted) {
  WriteFile("hosts.json", R"({"zarn-controller":"http://10.0.0.7:80"})");
  Invocation started = testInvocation({}, {"morvactl"}, home_.Path(""));
  Result<env> got = chooseVexaEnv({false, "hosts.json", false}, started);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(got->ZarnController, "http://10.0.0.7:80");
  EXPECT_EQ(chooseVexaEnv({false, "hosts.json", false}, typed).err.Text(),
            "Read hostsConfigFile error: open hosts.json: no such file or directory");
}

TEST_F(ClientAssemblyTest, TheDeadlineCountsFromTheStartOfTheCommand) {
  EXPECT_FALSE(*commandDeadline(typed));
  Invocation slow = testInvocation({{"MORVACTL_TIMEOUT", "1m30s"}});
  slow.started = std::chrono::system_clock::time_point(std::chrono::hours(24));
  EXPECT_EQ(**commandDeadline(slow), slow.started + std::chrono::seconds(90));
  EXPECT_FALSE(*commandDeadline(testInvocation({{"MORVACTL_TIMEOUT", "0"}})));
  EXPECT_EQ(commandDeadline(testInvocation({{"MORVACTL_TIMEOUT", "soon"}})).err.Text(),
            "MORVACTL_TIMEOUT: time: invalid duration \"soon\"");
}

TEST_F(ClientAssemblyTest, AnUnusableHostFileNamesTheStep) {
  std::string missing = home_.Path("missing.json");
  EXPECT_EQ(chooseVexaEnv({false, missing, false}, typed).err.Text(),
            "Read hostsConfigFile error: open " + missing + ": no such file or directory");
  std::string broken = WriteFile("broken.json", "{zarn-controller:");
  EXPECT_THAT(chooseVexaEnv({false, broken, false}, typed).err.Text(),
              ::testing::StartsWith("Unmarshal hostsConfigFile error: "));
  std::string list = WriteFile("list.json", R"(["http://h"])");
  EXPECT_THAT(chooseVexaEnv({false, list, false}, typed).err.Text(),
              ::testing::StartsWith("Unmarshal hostsConfigFile error: "));
}

TEST_F(ClientAssemblyTest, ABadHostFileIsAnErrorThatEndsTheProcessWithStatusTwo) {
  std::string missing = home_.Path("missing.json");
  auto endpoint = getVexaEnv({false, missing, false}, typed);
  EXPECT_EQ(endpoint.err.Text(),
            "Read hostsConfigFile error: open " + missing + ": no such file or directory");
  EXPECT_EQ(exitStatusOf(endpoint.err), 2);
  // So does every client assembled for it.
  Result<ReqClient> rc = obtainReqClient({false, missing, false}, typed, nullptr);
  EXPECT_EQ(exitStatusOf(rc.err), 2);
  EXPECT_EQ(exitStatusOf(NewError("any other")), 1);
  EXPECT_EQ(exitStatusOf(Error()), 0);
}

TEST_F(ClientAssemblyTest, WithoutStoredKeysAsksTheUserToLogIn) {
  Result<ReqClient> rc = obtainReqClient({true, "", false}, typed, nullptr);
  const auto* e = rc.err.As<errors::vexaCliError>();
  ASSERT_NE(e, nullptr) << rc.err.Text();
  EXPECT_EQ(e->ErrCode, -4);
  EXPECT_EQ(e->ReqID, "");
  EXPECT_EQ(e->Message, "Please login with access key/secret key first.");
}

TEST_F(ClientAssemblyTest, TheClientSignsEveryRequestWithTheCommandsRequestId) {
  TestServer srv;
  httplib::Headers seen;
  srv.server.Get("/v1/vexas", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.headers;
    res.set_content(R"([{"name":"demo"}])", "application/json");
  });
  ASSERT_FALSE(credentials::SaveDigestAuth("ak-1", "sk-1", "morvactl", home_.Lookup()));
  RootOptions options;
  options.hostsConfigFile =
      WriteFile("hosts.json", R"({"zarn-controller":")" + srv.Url("") + R"("})");

  Result<ReqClient> rc = obtainReqClient(options, typed, nullptr);
  ASSERT_FALSE(rc.err) << rc.err.Text();
  EXPECT_EQ(xlog::FromContextSafe(rc->ctx), rc->xl);
  auto vexas = rc->client->GetVexas(rc->ctx);
  ASSERT_FALSE(vexas.err) << vexas.err.Text();
  ASSERT_EQ(vexas->Items.size(), 1u);
  EXPECT_THAT(HeaderOf(seen, "Authorization"),
              ::testing::MatchesRegex("Kelvo ak-1:[-_A-Za-z0-9]{27}="));
  EXPECT_EQ(HeaderOf(seen, "X-Reqid"), rc->xl->ReqId());
  httpclient::DefaultTransport()->CloseIdleConnections();
}

// A redirect is followed within its origin, each hop signed for its own
// target; one to another origin sends nothing there.
TEST_F(ClientAssemblyTest, ARedirectIsSignedForItsTargetAndStaysWithItsOrigin) {
  TestServer first, second;
  std::string sentBody, movedBody, movedAuth;
  first.server.Post("/v1/vexas", [&](const httplib::Request& req, httplib::Response& res) {
    sentBody = req.body;
    res.status = 307;
    res.set_header("Location", "/v1/moved/vexas");
  });
  first.server.Post("/v1/moved/vexas", [&](const httplib::Request& req, httplib::Response&) {
    movedBody = req.body;
    movedAuth = HeaderOf(req.headers, "Authorization");
  });
  first.server.Get("/v1/vexas", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", second.Url("/v1/vexas"));
  });
  bool secondAsked = false;
  second.server.Get(".*", [&](const httplib::Request&, httplib::Response&) { secondAsked = true; });
  auto client = newApiClient(Config{"ak-1", "sk-1", first.Url(""), nullptr});

  Error created = client->CreateVexa(Context::Background(), {"demo", "private", ""});
  ASSERT_FALSE(created) << created.Text();
  EXPECT_EQ(movedBody, sentBody);
  http::Request moved;
  moved.method = "POST";
  moved.url = *http::Url::Parse(first.Url("/v1/moved/vexas"));
  moved.header.Set("Content-Type", "application/json");
  moved.body = std::make_unique<http::Reader>(sentBody);
  moved.contentLength = static_cast<int64_t>(sentBody.size());
  EXPECT_EQ(movedAuth,
            "Kelvo ak-1:" + Base64Encode(kURLEncoding, *auth::SignRequest("sk-1", moved)));

  auto vexas = client->GetVexas(Context::Background());
  EXPECT_THAT(vexas.err.Text(),
              ::testing::HasSubstr("refusing the redirect to another origin, " + second.Url("")));
  EXPECT_FALSE(secondAsked);
  httpclient::DefaultTransport()->CloseIdleConnections();
}

TEST(IsVexaAppAvailableTest, NeedsOneArgument) {
  EXPECT_FALSE(isVexaAppAvailable({"demo"}, "morvactl"));
  Error err = isVexaAppAvailable({}, "/opt/bin/morvactl");
  const auto* e = err.As<errors::vexaCliError>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ErrCode, -3);
  EXPECT_EQ(e->Message, "Missing vexa name, run `/opt/bin/morvactl list` to find one.");
}

}  // namespace
}  // namespace morva::commands
