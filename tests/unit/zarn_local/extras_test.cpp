#include "api_client.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;
using ExtrasTest = ControllerTest;

TEST_F(ExtrasTest, DescriptionMonitorsAndExec) {
  MakeRelease();
  Deploy("demo", "v1", "z0", 1);
  Ok("POST", "/v1/vexas/demo/desc", R"({"desc":"changed"})");
  EXPECT_EQ(Ok("GET", "/v1/vexas")[0]["desc"], "changed");
  Ok("POST", "/v1/vexas/demo/desc", "{}");
  EXPECT_EQ(Ok("GET", "/v1/vexas")[0]["desc"], "");

  Json series = Ok("GET",
                   "/v1/vexas/demo/monitors?from=0&instance_id=&metric=cpu&region=z0&"
                   "release_ver=v1&step=60&to=600");
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0]["metric"]["instance"], "demo-v1-000002");
  EXPECT_EQ(series[0]["values"].size(), 11u);
  EXPECT_EQ(series[0]["values"][0][0], 0);
  EXPECT_EQ(Refusal("GET", "/v1/vexas/demo/monitors?from=0&step=0&to=10").first, 400);

  Json exec = Ok("POST", "/v1/vexas/demo/regions/z0/instances/demo-v1-000002/exec");
  ASSERT_TRUE(exec.is_string());
  std::string resize = "/v1/vexas/demo/regions/z0/instances/demo-v1-000002/exec/" +
                       exec.get<std::string>() + "/resize";
  Ok("POST", resize, R"({"h":24,"w":80})");
  EXPECT_EQ(Refusal("POST", resize, R"({"h":2147483648,"w":80})").first, 400);
  EXPECT_EQ(Refusal("POST", "/v1/vexas/demo/regions/z1/instances/demo-v1-000002/exec").first, 404);
}

TEST_F(ExtrasTest, AutoscalingRulesSwitchesAndLogs) {
  MakeRelease();
  Ok("POST", "/v1/vexas/demo/autoscalings/cpu",
     R"({"region":"z0","min_num":1,"max_num":4,"step":1,"scale_up_cpu":80,"scale_down_cpu":20})");
  Ok("POST", "/v1/vexas/demo/autoscalings/timer",
     R"({"region":"z0","default":1,"time_trigger":[{"from":"08:00","to":"20:00","expect":3}]})");
  EXPECT_EQ(Refusal("POST", "/v1/vexas/demo/autoscalings/memory",
                    R"({"region":"z0","min_num":5,"max_num":4})")
                .first,
            400);
  EXPECT_EQ(Refusal("POST", "/v1/vexas/demo/autoscalings/requests", R"({"region":"mars"})").first,
            400);

  Json list = Ok("GET", "/v1/vexas/demo/autoscalings");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["by_cpu"]["scale_up_cpu"], 80);
  EXPECT_FALSE(list[0].contains("by_mem"));
  EXPECT_EQ(list[0]["by_timer"]["time_trigger"][0]["expect"], 3);

  Ok("POST", "/v1/vexas/demo/autoscalings/cpu/switch?action=disable&region=z0");
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/autoscalings")[0]["by_cpu"]["enabled"], false);
  EXPECT_EQ(Refusal("POST", "/v1/vexas/demo/autoscalings/cpu/switch?action=pause&region=z0").first,
            400);
  EXPECT_EQ(
      Refusal("POST", "/v1/vexas/demo/autoscalings/memory/switch?action=enable&region=z0").first,
      404);
  Ok("DELETE", "/v1/vexas/demo/autoscalings/cpu?region=z0");
  EXPECT_FALSE(Ok("GET", "/v1/vexas/demo/autoscalings")[0].contains("by_cpu"));
  EXPECT_EQ(Refusal("DELETE", "/v1/vexas/demo/autoscalings/cpu?region=z0").first, 404);

  Deploy("demo", "v1", "z0", 1);
  Deploy("demo", "v1", "z1", 2);
  Json logs =
      Ok("GET", "/v1/vexas/demo/autoscalings/logs?from=&page_num=1&page_size=1&region=&to=");
  EXPECT_EQ(logs["total"], 2);
  ASSERT_EQ(logs["logs"].size(), 1u);
  EXPECT_EQ(logs["logs"][0]["trigger_type"], "manual");
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/autoscalings/logs?region=z1")["total"], 1);
  EXPECT_EQ(Refusal("GET", "/v1/vexas/demo/autoscalings/logs?page_num=0").first, 400);
}

}  // namespace
}  // namespace morva::zarnlocal
