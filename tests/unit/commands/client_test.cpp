#include "commands/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/sign.h"
#include "base/base64.h"
#include "commands/command_errors.h"
#include "credentials/store.h"
#include "errors/cli_error.h"
#include "http/bytes_reader.h"
#include "httpclient/curl_transport.h"
#include "unit/commands/scratch_home.h"
#include "unit/httpclient/test_server.h"

namespace morva::commands {
namespace {

using morva::testing::HeaderOf;
using morva::testing::TestServer;

class ClientAssemblyTest : public ::testing::Test {
 protected:
  std::string WriteFile(const std::string& name, const std::string& text) {
    return home_.WriteFile(name, text);
  }
  ScratchHome home_;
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
    Result<env> got = chooseVexaEnv(c.options);
    ASSERT_FALSE(got.err) << got.err.Text();
    EXPECT_EQ(got->ZarnController, c.want.ZarnController);
    EXPECT_EQ(got->ZarnHost, c.want.ZarnHost);
    EXPECT_EQ(got->Indexd, c.want.Indexd);
  }
  EXPECT_EQ(envProd.ZarnController.rfind("https://", 0), 0u);
}

TEST_F(ClientAssemblyTest, AnUnusableHostFileNamesTheStep) {
  std::string missing = home_.Path("missing.json");
  EXPECT_EQ(chooseVexaEnv({false, missing, false}).err.Text(),
            "Read hostsConfigFile error: open " + missing + ": no such file or directory");
  std::string broken = WriteFile("broken.json", "{zarn-controller:");
  EXPECT_THAT(chooseVexaEnv({false, broken, false}).err.Text(),
              ::testing::StartsWith("Unmarshal hostsConfigFile error: "));
  std::string list = WriteFile("list.json", R"(["http://h"])");
  EXPECT_THAT(chooseVexaEnv({false, list, false}).err.Text(),
              ::testing::StartsWith("Unmarshal hostsConfigFile error: "));
}

TEST_F(ClientAssemblyTest, ABadHostFileIsAnErrorThatEndsTheProcessWithStatusTwo) {
  std::string missing = home_.Path("missing.json");
  auto endpoint = getVexaEnv({false, missing, false});
  EXPECT_EQ(endpoint.err.Text(),
            "Read hostsConfigFile error: open " + missing + ": no such file or directory");
  EXPECT_EQ(exitStatusOf(endpoint.err), 2);
  // So does every client assembled for it.
  Result<ReqClient> rc = obtainReqClient({false, missing, false});
  EXPECT_EQ(exitStatusOf(rc.err), 2);
  EXPECT_EQ(exitStatusOf(NewError("any other")), 1);
  EXPECT_EQ(exitStatusOf(Error()), 0);
}

TEST_F(ClientAssemblyTest, WithoutStoredKeysAsksTheUserToLogIn) {
  Result<ReqClient> rc = obtainReqClient({true, "", false});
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
  ASSERT_FALSE(credentials::SaveDigestAuth("ak-1", "sk-1", "morvactl"));
  RootOptions options;
  options.hostsConfigFile =
      WriteFile("hosts.json", R"({"zarn-controller":")" + srv.Url("") + R"("})");

  Result<ReqClient> rc = obtainReqClient(options);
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
  EXPECT_FALSE(isVexaAppAvailable({"demo"}));
  Error err = isVexaAppAvailable({});
  const auto* e = err.As<errors::vexaCliError>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ErrCode, -3);
  EXPECT_EQ(e->Message, "Missing vexa name, run `" + cmdName() + " list` to find one.");
}

}  // namespace
}  // namespace morva::commands
