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

// Numbers at the ends of 64 bits are refused before any arithmetic, or
// served when what they ask for is well defined.
TEST_F(ExtrasTest, NumbersAtTheirLimits) {
  MakeRelease();
  Deploy("demo", "v1", "z0", 1);
  const std::string logs = "/v1/vexas/demo/autoscalings/logs?";
  const std::string monitors = "/v1/vexas/demo/monitors?";
  const std::string search = "/v1/vexas/demo/releases/v1/regions/z0/logs/search?";
  const struct {
    std::string target;
    int status;
  } cases[] = {
      {logs + "page_num=9223372036854775807&page_size=1000", 400},
      {logs + "page_num=2147483648&page_size=1", 400},
      {logs + "page_num=1&page_size=1001", 400},
      {logs + "page_num=99999999999999999999", 400},
      {logs + "page_num=2147483647&page_size=1000", 200},
      {logs + "from=-9223372036854775808&to=9223372036854775807", 200},
      {monitors + "from=9223372036854775000&to=9223372036854775807&step=1000", 400},
      {monitors + "from=-9223372036854775808&to=0&step=60", 400},
      {monitors + "from=0&to=600&step=-9223372036854775808", 400},
      {monitors + "from=0&to=600&step=9223372036854775807", 400},
      {monitors + "from=-62135596800&to=253402300799&step=315537897599", 200},
      {monitors + "from=253402300000&to=253402300799&step=1", 200},
      {search + "from=-9223372036854775808&to=9223372036854775807&size=10000000", 200},
      {search + "size=18446744073709551616", 400},
      {search + "size=0", 400},
  };
  for (const auto& c : cases) {
    HttpAnswer a = Send(lc, kAlice, "GET", c.target);
    EXPECT_EQ(a.status, c.status) << c.target << ": " << a.body;
  }
  Json page = Ok("GET", logs + "page_num=2147483647&page_size=1000");
  EXPECT_EQ(page["total"], 1);
  EXPECT_EQ(page["logs"].size(), 0u);
  Json series = Ok("GET", monitors + "from=-62135596800&to=253402300799&step=315537897599");
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0]["values"].size(), 2u);
  EXPECT_EQ(series[0]["values"][1][0], 253402300799);
  EXPECT_EQ(Ok("GET", monitors + "from=253402300000&to=253402300799&step=1")[0]["values"].size(),
            800u);
}

}  // namespace
}  // namespace morva::zarnlocal
