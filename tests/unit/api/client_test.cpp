#include "api/client.h"

#include <gtest/gtest.h>

#include <mutex>

#include "errors/http_error.h"
#include "httpclient/curl_transport.h"
#include "unit/httpclient/test_server.h"

namespace morva::api {
namespace {

using morva::testing::HeaderOf;
using morva::testing::TestServer;

// A controller stand-in: answers every request with the canned reply and
// keeps what it was sent.
class ApiClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu_);
      sent = req.method + " " + req.target;
      body = req.body;
      contentType = HeaderOf(req.headers, "Content-Type");
      res.status = status;
      res.set_content(reply, "application/json");
    };
    srv.server.Get(".*", handle);
    srv.server.Post(".*", handle);
    srv.server.Delete(".*", handle);
  }

  TestServer srv;
  Client client{Config{"ak", "sk", "http://" + srv.Host(), nullptr},
                rpc::Client(std::make_shared<httpclient::Client>(
                    std::make_shared<httpclient::CurlTransport>())),
                auth::Mac{"ak", "sk"}, "/v1"};
  std::mutex mu_;
  std::string sent, body, contentType;
  int status = 200;
  std::string reply = "{}";
};

TEST_F(ApiClientTest, EveryOperationSendsItsMethodPathAndBody) {
  ContextPtr ctx = Context::Background();
  const std::string form = "application/x-www-form-urlencoded";
  const std::string json = "application/json";
  ReleaseArgs rel;
  rel.Verstr = "v1";
  rel.Image = "app:v1";
  struct Case {
    std::function<Error()> call;
    std::string sent, body, contentType;
    std::string reply = "{}";
  } cases[] = {
      {[&] {
         return client.CreateVexa(ctx, {"demo", "PUBLIC", ""});
       },
       "POST /v1/vexas", R"({"name":"demo","mode":"PUBLIC"})", json},
      {[&] { return client.DeleteVexa(ctx, "demo"); }, "DELETE /v1/vexas/demo", "", ""},
      {[&] { return client.GetVexas(ctx).err; }, "GET /v1/vexas", "", "", "[]"},
      {[&] { return client.GetVexaInfoBrief(ctx, "demo").err; }, "GET /v1/vexas/demo/info/brief",
       "", ""},
      {[&] { return client.GetVexaInfoDetail(ctx, "demo").err; }, "GET /v1/vexas/demo/info/detail",
       "", ""},
      {[&] { return client.ListFlavors(ctx).err; }, "GET /v1/flavors", "", "", "[]"},
      {[&] { return client.ListRegions(ctx).err; }, "GET /v1/regions", "", "", "[]"},
      {[&] { return client.CreateRelease(ctx, "demo", rel); }, "POST /v1/vexas/demo/releases",
       R"({"verstr":"v1","image":"app:v1","flavor":"","mount_path":"","port":0,)"
       R"("health_check":{"path":"","timeout":0},"log_file_paths":null})",
       json},
      {[&] { return client.GetReleaseInfoBrief(ctx, "demo", "v1").err; },
       "GET /v1/vexas/demo/releases/v1/brief", "", ""},
      {[&] { return client.GetReleaseInfoDetail(ctx, "demo", "v1").err; },
       "GET /v1/vexas/demo/releases/v1/detail", "", ""},
      {[&] {
         return client.CreateDeployment(ctx, "demo", {"v1", "z0", 2}).err;
       },
       "POST /v1/vexas/demo/deployments", R"({"verstr":"v1","region":"z0","expect":2})", json},
      {[&] { return client.ListDeployments(ctx, "demo").err; }, "GET /v1/vexas/demo/deployments",
       "", "", "[]"},
      {[&] { return client.GetDeployment(ctx, "demo", "d-1").err; },
       "GET /v1/vexas/demo/deployments/d-1", "", ""},
      // Not sorted, and each value form-escaped.
      {[&] {
         return client.GetImageToken(ctx, {"lib/app:v1", "push"}).err;
       },
       "GET /v1/images/token?image_name=lib%2Fapp%3Av1&scope=push", "", ""},
      {[&] { return client.ListImages(ctx).err; }, "GET /v1/images", "", "", "[]"},
      {[&] { return client.CreateExec(ctx, "demo", "z0", "i-1").err; },
       "POST /v1/vexas/demo/regions/z0/instances/i-1/exec", "", form, R"("e-1")"},
      {[&] { return client.ResizeExecTTY(ctx, "demo", "z0", "i-1", "e-1", 24, -1); },
       "POST /v1/vexas/demo/regions/z0/instances/i-1/exec/e-1/resize", R"({"h":24,"w":-1})", json},
      {[&] { return client.GetLogsSearch(ctx, "demo", "v1", "r1", {}).err; },
       "GET /v1/vexas/demo/releases/v1/regions/r1/logs/search"
       "?from=&instance_id=&keyword=&size=&to=&type=",
       "", ""},
      {[&] {
         return client.GetLogsSearch(ctx, "demo", "v1", "r1", {"1", "2", "i", "a b&c/d", "10", "o"})
             .err;
       },
       "GET /v1/vexas/demo/releases/v1/regions/r1/logs/search"
       "?from=1&instance_id=i&keyword=a+b%26c%2Fd&size=10&to=2&type=o",
       "", ""},
      {[&] { return client.ApplyVexa(ctx, "demo"); }, "POST /v1/vexas/demo/apply", "", form},
      {[&] { return client.UnApplyVexa(ctx, "demo"); }, "POST /v1/vexas/demo/unapply", "", form},
      {[&] {
         return client.GetVexaInstances(ctx, "demo", {"z0", "v1"}).err;
       },
       "GET /v1/vexas/demo/instances?region=z0&release_ver=v1", "", "", "[]"},
      {[&] {
         return client.GetVexaMonitors(ctx, "demo", {"cpu", "1", "2", "60", "i", "z0", "v1"}).err;
       },
       "GET /v1/vexas/demo/monitors"
       "?from=1&instance_id=i&metric=cpu&region=z0&release_ver=v1&step=60&to=2",
       "", "", "[]"},
      {[&] { return client.ChangeVexaDesc(ctx, "demo", {}); }, "POST /v1/vexas/demo/desc", "{}",
       json},
      {[&] {
         return client.SetVexaAutoscalingCpu(ctx, "demo", {"z0", 1, 3, 1, 80, 20});
       },
       "POST /v1/vexas/demo/autoscalings/cpu",
       R"({"region":"z0","min_num":1,"max_num":3,"step":1,"scale_up_cpu":80,"scale_down_cpu":20})",
       json},
      {[&] { return client.SetVexaAutoscalingMem(ctx, "demo", {}); },
       "POST /v1/vexas/demo/autoscalings/memory",
       R"({"region":"","min_num":0,"max_num":0,"step":0,"scale_up_mem":0,"scale_down_mem":0})",
       json},
      {[&] { return client.SetVexaAutoscalingRequests(ctx, "demo", {}); },
       "POST /v1/vexas/demo/autoscalings/requests",
       R"({"region":"","min_num":0,"max_num":0,"step":0,"scale_up_reqs":0,"scale_down_reqs":0})",
       json},
      {[&] {
         return client.SetVexaAutoscalingTimer(ctx, "demo", {"z0", 2, {{"08:00", "20:00", 4}}});
       },
       "POST /v1/vexas/demo/autoscalings/timer",
       R"({"region":"z0","default":2,"time_trigger":[{"from":"08:00","to":"20:00","expect":4}]})",
       json},
      {[&] {
         return client.SwitchVexaAutoscalings(ctx, "demo", "cpu", {"on", "z0"});
       },
       "POST /v1/vexas/demo/autoscalings/cpu/switch?action=on&region=z0", "", form},
      {[&] { return client.GetVexaAutoscalings(ctx, "demo").err; },
       "GET /v1/vexas/demo/autoscalings", "", "", "[]"},
      {[&] { return client.DeleteVexaAutoscalings(ctx, "demo", "timer", "z 0"); },
       "DELETE /v1/vexas/demo/autoscalings/timer?region=z+0", "", ""},
      {[&] {
         return client.GetVexaAutoscalingsLogs(ctx, "demo", {"z0", "1", "20", "3", "4"}).err;
       },
       "GET /v1/vexas/demo/autoscalings/logs?from=3&page_num=1&page_size=20&region=z0&to=4", "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    reply = c.reply;
    Error err = c.call();
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(contentType, c.contentType);
  }
}

TEST_F(ApiClientTest, NamesCannotReshapeTheUrl) {
  ContextPtr ctx = Context::Background();
  ASSERT_FALSE(client.GetReleaseInfoBrief(ctx, "a/b?c#d", "v%1").err);
  EXPECT_EQ(sent, "GET /v1/vexas/a%2Fb%3Fc%23d/releases/v%251/brief");
}

TEST_F(ApiClientTest, DecodesAnswers) {
  ContextPtr ctx = Context::Background();
  reply = R"([{"desc":"d","mode":"PUBLIC","name":"demo"},{"name":"other"}])";
  auto vexas = client.GetVexas(ctx);
  ASSERT_FALSE(vexas.err) << vexas.err.Text();
  ASSERT_EQ(vexas->Items.size(), 2u);
  EXPECT_EQ(vexas->Items[0].Mode, "PUBLIC");
  EXPECT_EQ(vexas->Items[1].Name, "other");

  reply = "null";
  EXPECT_TRUE(client.ListRegions(ctx)->empty());

  reply = R"("exec-7")";
  EXPECT_EQ(*client.CreateExec(ctx, "demo", "z0", "i"), "exec-7");
  reply = R"({"id":"exec-7"})";
  Error err = client.CreateExec(ctx, "demo", "z0", "i").err;
  EXPECT_TRUE(err);
  EXPECT_EQ(err.As<errors::IHTTPError>(), nullptr) << "a decoding error is not an answer's error";
}

TEST_F(ApiClientTest, ErrorAnswersBecomeHTTPErrors) {
  ContextPtr ctx = Context::Background();
  struct Case {
    int status;
    std::string reply, err, desc;
  } cases[] = {
      {404, R"({"error":"NotFound","desc":"no vexa demo"})", "NotFound", "no vexa demo"},
      {201, R"({"mode":"PUBLIC"})", "", ""},
      {502, "<html>", "<html>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    status = c.status;
    reply = c.reply;
    Error err = client.GetVexaInfoBrief(ctx, "demo").err;
    const auto* h = err.As<errors::HTTPError>();
    ASSERT_NE(h, nullptr) << err.Text();
    EXPECT_EQ(h->Code(), c.status);
    EXPECT_EQ(h->Err(), c.err);
    EXPECT_EQ(h->Desc(), c.desc);
    EXPECT_FALSE(h->HasExtra());
  }
  EXPECT_TRUE(FromRpcError(ErrCanceled).Is(ErrCanceled));
}

}  // namespace
}  // namespace morva::api
