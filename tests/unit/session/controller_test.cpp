// The assembled client against the real local controller, which checks
// every signature on its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "credentials/store.h"
#include "errors/http_error.h"
#include "httpclient/curl_transport.h"
#include "session/client.h"
#include "support/local_controller.h"
#include "unit/session/scratch_home.h"
#include "unit/session/test_invocation.h"

namespace morva::commands {
namespace {

using morva::testing::kAlice;
using morva::testing::LocalController;

class AgainstControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<int> port = zarn.Start();
    ASSERT_FALSE(port.err) << port.err.Text();
    options.hostsConfigFile = zarn.HostsConfigFile();
  }
  void TearDown() override {
    // The controller waits for kept-alive connections when it stops.
    httpclient::DefaultTransport()->CloseIdleConnections();
    EXPECT_FALSE(zarn.Stop()) << zarn.Stderr();
  }
  ReqClient Login(const std::string& secretKey) {
    EXPECT_FALSE(
        credentials::SaveDigestAuth(kAlice.accessKey, secretKey, "morvactl", home_.Lookup()));
    Result<ReqClient> rc = obtainReqClient(options, testing::testInvocation(home_.Env()), nullptr);
    EXPECT_FALSE(rc.err) << rc.err.Text();
    return *rc;
  }

  ScratchHome home_;
  LocalController zarn;
  RootOptions options;
};

TEST_F(AgainstControllerTest, EveryRequestIsSignedAndStampedWithTheCommandsId) {
  ReqClient rc = Login(kAlice.secretKey);
  ASSERT_FALSE(rc.client->CreateVexa(rc.ctx, {"demo", "PUBLIC", "a <b> & c"}));
  auto vexas = rc.client->GetVexas(rc.ctx);
  ASSERT_FALSE(vexas.err) << vexas.err.Text();
  ASSERT_EQ(vexas->Items.size(), 1u);
  EXPECT_EQ(vexas->Items[0].Desc, "a <b> & c");
  Error apply = rc.client->ApplyVexa(rc.ctx, "demo");

  auto sent = zarn.Journal();
  ASSERT_EQ(sent.size(), 3u) << apply.Text();
  for (const auto& r : sent) {
    SCOPED_TRACE(r.method + " " + r.path);
    EXPECT_EQ(r.Header("X-Reqid"), rc.xl->ReqId());
    EXPECT_EQ(r.Header("User-Agent"), rpc::UserAgent);
    // The controller checked the signature; its journal keeps only the signer.
    EXPECT_EQ(r.Header("Authorization"), "Kelvo " + kAlice.accessKey + ":<redacted>");
  }
  EXPECT_EQ(sent[0].contentType, "application/json");
  EXPECT_EQ(sent[0].body, R"({"name":"demo","mode":"PUBLIC","desc":"a \u003cb\u003e \u0026 c"})");
  EXPECT_EQ(sent[2].method + " " + sent[2].path, "POST /v1/vexas/demo/apply");
  EXPECT_EQ(sent[2].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(sent[2].body, "");
}

TEST_F(AgainstControllerTest, AWrongSecretKeyIsRefused) {
  ReqClient rc = Login("not-" + kAlice.secretKey);
  Error err = rc.client->ListRegions(rc.ctx).err;
  const auto* h = err.As<errors::HTTPError>();
  ASSERT_NE(h, nullptr) << err.Text();
  EXPECT_EQ(h->Code(), 401);
  EXPECT_EQ(h->Err(), "unauthorized");
}

}  // namespace
}  // namespace morva::commands
