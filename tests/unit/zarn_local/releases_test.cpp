#include "api_client.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;
using ReleasesTest = ControllerTest;

TEST_F(ReleasesTest, BriefAndDetailedViewsCarryTheRecordsMembers) {
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PRIVATE"})");
  Ok("POST", "/v1/vexas/demo/releases",
     R"({"verstr":"v1","desc":"first","image":"app:1.0","flavor":"C2M4","mount_path":"/data",)"
     R"("port":8080,"health_check":{"path":"/health","timeout":3},)"
     R"("env":{"global":[{"key":"A","value":"1"}],"z0":[{"key":"B","value":"2"}]},)"
     R"("log_file_paths":["/var/log/a","/var/log/b"]})");
  Ok("POST", "/v1/vexas/demo/releases",
     R"({"verstr":"v2","image":"app:2.0","flavor":"C1M1","port":0,)"
     R"("health_check":{"path":"","timeout":0},"log_file_paths":null})");
  Ok("POST", "/v1/vexas/demo/releases",
     R"({"verstr":"v3","image":"app:3.0","flavor":"C1M1","health_check":{},"log_file_paths":[]})");

  // The stepping clock gives the vexa 08:00:01 and the releases the next seconds.
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/releases/v1/brief").dump(),
            R"({"verstr":"v1","desc":"first","image":"app:1.0","flavor":"C2M4","network":"bridge",)"
            R"("health_check":{"path":"/health","timeout":3},)"
            R"("env":{"global":[{"key":"A","value":"1"}],"z0":[{"key":"B","value":"2"}]},)"
            R"("log_file_paths":["/var/log/a","/var/log/b"],"ctime":"2017-06-01T08:00:02Z"})");
  // Empty desc and env are left out; absent and empty log paths stay apart.
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/releases/v2/brief").dump(),
            R"({"verstr":"v2","image":"app:2.0","flavor":"C1M1","network":"bridge",)"
            R"("health_check":{"path":"","timeout":0},"log_file_paths":null,)"
            R"("ctime":"2017-06-01T08:00:03Z"})");
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/releases/v3/brief")["log_file_paths"], Json::array());

  Deploy("demo", "v1", "z1", 2);
  Deploy("demo", "v1", "z0", 1);
  Json detail = Ok("GET", "/v1/vexas/demo/releases/v1/detail");
  EXPECT_EQ(detail["verstr"], "v1");  // the release members and the counts side by side
  EXPECT_EQ(detail["instances"].dump(),
            R"([{"region":"z0","expect":1,"actual":1},{"region":"z1","expect":2,"actual":2}])");

  Json brief = Ok("GET", "/v1/vexas/demo/info/brief");
  EXPECT_EQ(brief["mode"], "PRIVATE");
  ASSERT_EQ(brief["releases"].size(), 3u);
  EXPECT_FALSE(brief["releases"][0].contains("instances"));
  Json all = Ok("GET", "/v1/vexas/demo/info/detail");
  EXPECT_EQ(all["releases"][0]["instances"].size(), 2u);
  EXPECT_EQ(all["releases"][1]["instances"], Json::array());
}

TEST_F(ReleasesTest, RefusesBadReleases) {
  MakeRelease();
  const struct {
    std::string body;
    int status;
  } cases[] = {
      {R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1"})", 409},
      {R"({"verstr":"v2","image":"app:1.0","flavor":"NOPE"})", 400},
      {R"({"verstr":"","image":"app:1.0","flavor":"C1M1"})", 400},
      {R"({"verstr":"v2","image":"","flavor":"C1M1"})", 400},
      {R"({"verstr":"v2","image":"a","flavor":"C1M1","port":-1})", 400},
      {R"({"verstr":"v2","image":"a","flavor":"C1M1","port":4294967296})", 400},
      {R"({"verstr":"v2","image":"a","flavor":"C1M1","port":80.5})", 400},
      {R"({"verstr":"v2","image":"a","flavor":"C1M1","health_check":{"timeout":"3"}})", 400},
      {R"({"verstr":"v2","image":"a","flavor":"C1M1","env":{"z0":[{"key":1}]}})", 400},
      {R"({"verstr":"v2","image":"a","flavor":"C1M1","log_file_paths":"/var/log"})", 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal("POST", "/v1/vexas/demo/releases", c.body).first, c.status) << c.body;
  }
  EXPECT_EQ(Refusal("POST", "/v1/vexas/nope/releases", R"({"verstr":"v1"})").first, 404);
  EXPECT_EQ(Refusal("GET", "/v1/vexas/demo/releases/v9/brief"),
            std::pair(404, std::string("NotFound")));
  EXPECT_EQ(Refusal("GET", "/v1/vexas/nope/info/detail").first, 404);
  // The largest port is taken.
  Ok("POST", "/v1/vexas/demo/releases",
     R"({"verstr":"v2","image":"a","flavor":"C1M1","port":4294967295})");
}

}  // namespace
}  // namespace morva::zarnlocal
