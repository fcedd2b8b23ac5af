/*
 * Tests deployments on a running controller: creating and listing them, refusing bad ones, and the
 * instances that result. Each test sets up the vexa demo with release v1 and then sends signed
 * requests, as Alice unless another account is named. The controller's clock steps forward as
 * requests arrive, so the expected times depend on how many came before, and an added request
 * would shift them.
 */
#include "api_client.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;
using DeploymentsTest = ControllerTest;

TEST_F(DeploymentsTest, CreateListAndGet) {
  MakeRelease();
  Json created =
      Ok("POST", "/v1/vexas/demo/deployments", R"({"verstr":"v1","region":"z0","expect":2})");
  ASSERT_TRUE(created["deployment_id"].is_string());
  std::string first = created["deployment_id"];
  Deploy("demo", "v1", "z0", 1);

  Json list = Ok("GET", "/v1/vexas/demo/deployments");
  ASSERT_EQ(list.size(), 2u);
  // Newest first; the tool sorts them for display.
  EXPECT_EQ(list[0]["expect"], 1);
  // The origin is the count before the deploy: 2 here, left by the first one, and 0 for the first
  // itself.
  EXPECT_EQ(list[0]["origin"], 2);
  // Comparing the text also pins the order of the keys, which ordered_json keeps as received. The
  // two requests of MakeRelease and the deploy bring the clock to 08:00:03.
  EXPECT_EQ(list[1].dump(), R"({"deployment_id":")" + first +
                                R"(","verstr":"v1","region":"z0","origin":0,"expect":2,)"
                                R"("ctime":"2017-06-01T08:00:03Z","status":"success",)"
                                R"("message":"scaled from 0 to 2 instances"})");
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/deployments/" + first), list[1]);
  EXPECT_EQ(Refusal("GET", "/v1/vexas/demo/deployments/nope").first, 404);
}

TEST_F(DeploymentsTest, RefusesBadDeploys) {
  MakeRelease();
  // An unknown release gives 404, but an unknown region in the body gives 400. In the instance
  // query of the next test an unknown region gives 404.
  const struct {
    std::string body;
    int status;
  } cases[] = {
      {R"({"verstr":"v9","region":"z0","expect":1})", 404},
      {R"({"verstr":"v1","region":"nowhere","expect":1})", 400},
      {R"({"verstr":"v1","region":"z0","expect":101})", 400},
      {R"({"verstr":"v1","region":"z0","expect":-1})", 400},
      {R"({"verstr":"v1","region":"z0","expect":"2"})", 400},
      {"not json", 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal("POST", "/v1/vexas/demo/deployments", c.body).first, c.status) << c.body;
  }
  // The body is valid, so the 403 comes from the account alone.
  EXPECT_EQ(Refusal("POST", "/v1/vexas/demo/deployments",
                    R"({"verstr":"v1","region":"z0","expect":1})", kBob)
                .first,
            403);
  // None of the refused requests may leave a deployment behind.
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/deployments"), Json::array());
}

TEST_F(DeploymentsTest, InstancesFollowTheExpectedCounts) {
  MakeRelease();
  Ok("POST", "/v1/vexas/demo/releases", R"({"verstr":"v2","image":"app:2.0","flavor":"C1M1"})");
  Deploy("demo", "v1", "z0", 3);
  Deploy("demo", "v2", "z1", 1);
  Deploy("demo", "v1", "z0", 1);  // scales down, newest stop first

  Json all = Ok("GET", "/v1/vexas/demo/instances?region=&release_ver=");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["region"], "z0");
  EXPECT_EQ(all[0]["verstr"], "v1");
  ASSERT_EQ(all[0]["instances"].size(), 1u);
  // Of three instances the two newest were stopped. The first remains, with the time of the first
  // deploy, which was the fourth request.
  EXPECT_EQ(all[0]["instances"][0].dump(),
            R"({"ctime":"2017-06-01T08:00:04Z","id":"demo-v1-000002","status":"Running"})");
  EXPECT_EQ(all[1]["verstr"], "v2");

  // An empty filter matches everything, and two filters must both match: v1 runs only in z0, so
  // asking for it in z1 finds no group.
  const struct {
    std::string query;
    size_t groups;
  } filters[] = {
      {"region=z1&release_ver=", 1},
      {"region=&release_ver=v1", 1},
      {"region=z1&release_ver=v1", 0},
      {"", 2},
  };
  for (const auto& f : filters) {
    EXPECT_EQ(Ok("GET", "/v1/vexas/demo/instances?" + f.query).size(), f.groups) << f.query;
  }
  EXPECT_EQ(Refusal("GET", "/v1/vexas/demo/instances?region=mars&release_ver=").first, 404);
  EXPECT_EQ(Refusal("GET", "/v1/vexas/demo/instances?region=&release_ver=v9").first, 404);

  Deploy("demo", "v1", "z0", 0);
  // At zero instances the group disappears from this list, while the release detail still names
  // the region with a count of 0.
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/instances?region=z0&release_ver=v1"), Json::array());
  EXPECT_EQ(Ok("GET", "/v1/vexas/demo/releases/v1/detail")["instances"].dump(),
            R"([{"region":"z0","expect":0,"actual":0}])");
}

}  // namespace
}  // namespace morva::zarnlocal
