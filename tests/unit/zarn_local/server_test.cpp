#include "api_client.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;
using ServerTest = ControllerTest;

TEST_F(ServerTest, EveryAnswerCarriesRequestIdAndLogHeaders) {
  auto req = SignedRequest(lc.port(), kAlice, "GET", "/v1/regions");
  req.headers.emplace_back("X-Reqid", "LBoAAAAAFnsNEtEU");
  HttpAnswer a = testing::SendHttp(lc.port(), req).value;
  EXPECT_EQ(a.Header("X-Reqid"), "LBoAAAAAFnsNEtEU");
  // Each step's name, and ":ms" when it took a millisecond or more.
  auto xlog = a.Headers("X-Log");
  ASSERT_EQ(xlog.size(), 2u);
  EXPECT_EQ(xlog[0].substr(0, xlog[0].find(':')), "auth");
  EXPECT_EQ(xlog[1].substr(0, xlog[1].find(':')), "regions.list");

  // Without one a fresh id is made, on refusals too.
  for (const auto& [method, target] : {std::pair{"GET", "/v1/regions"}, {"GET", "/v1/nope"}}) {
    HttpAnswer b = Send(lc, kAlice, method, target);
    EXPECT_EQ(b.Header("X-Reqid").size(), 16u) << target;
    EXPECT_FALSE(b.Headers("X-Log").empty()) << target;
  }
  // What a refusal quotes from the request cannot start a header of its own.
  MakeRelease();
  HttpAnswer quoted =
      Send(lc, kAlice, "GET", "/v1/vexas/demo/releases/v1/regions/%0D%0AX-Evil:1/logs/search");
  EXPECT_EQ(quoted.status, 404);
  EXPECT_EQ(quoted.Header("X-Evil"), "");
  EXPECT_EQ(quoted.Headers("X-Log").size(), 2u);

  auto unsigned_ = testing::SendHttp(lc.port(), {"GET", "/v1/regions", {}, ""}).value;
  EXPECT_EQ(unsigned_.Header("X-Reqid").size(), 16u);
  EXPECT_EQ(unsigned_.Header("X-Log"), "auth/missing Authorization header");
}

TEST_F(ServerTest, UnknownPathsAndMethodsGetErrorAnswers) {
  const struct {
    std::string method, target;
    int status;
    std::string name;
  } cases[] = {
      {"GET", "/v1/nope", 404, "NotFound"},
      {"GET", "/v1/vexas/", 404, "NotFound"},
      {"GET", "/", 404, "NotFound"},
      {"PUT", "/v1/vexas", 405, "MethodNotAllowed"},
      {"GET", "/v1/vexas/demo/apply", 405, "MethodNotAllowed"},
      {"GET", "/v1/vexas/%zz/info/brief", 400, "InvalidArgs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal(c.method, c.target), std::pair(c.status, c.name)) << c.method << c.target;
  }
  // HEAD is served like GET.
  EXPECT_EQ(Send(lc, kAlice, "HEAD", "/v1/regions").status, 200);
}

TEST_F(ServerTest, BadBodiesNeverBreakTheServer) {
  MakeRelease();
  const std::string bodies[] = {
      "",
      "{",
      "null",
      "[]",
      "\"text\"",
      "{\"verstr\":",
      std::string(100000, '['),
      "{\"verstr\":\"\xff\xfe\"}",
      std::string("{\"verstr\":\"v\0\"}", 15),
      "1e999999",
      std::string(100000, '[') + std::string(100000, ']'),
  };
  const char* targets[] = {"/v1/vexas", "/v1/vexas/demo/releases", "/v1/vexas/demo/deployments",
                           "/v1/vexas/demo/desc", "/v1/vexas/demo/autoscalings/timer"};
  for (const char* target : targets) {
    for (const auto& body : bodies) {
      HttpAnswer a = Send(lc, kAlice, "POST", target, body);
      EXPECT_TRUE(a.status == 200 || (a.status >= 400 && a.status < 500))
          << target << " " << a.status << " " << a.body;
    }
  }
  // Bytes that are not UTF-8 in queries end up in answers as valid JSON.
  for (const char* target : {"/v1/vexas/demo/monitors?metric=%FF",
                             "/v1/vexas/demo/releases/v1/regions/z0/logs/search?type=%FF",
                             "/v1/images/token?image_name=%C3&scope=push"}) {
    HttpAnswer a = Send(lc, kAlice, "GET", target);
    EXPECT_FALSE(Json::parse(a.body, nullptr, false).is_discarded()) << target << a.body;
  }
  EXPECT_EQ(Ok("GET", "/v1/vexas").size(), 1u);
}

TEST_F(ServerTest, RefusesBodiesAboveTheLimit) {
  testing::LocalControllerOptions o;
  o.extraArgs = {"--max-body", "1000"};
  StartWith(o);
  std::string big = R"({"name":"demo","mode":"PUBLIC","desc":")" + std::string(1000, 'x') + "\"}";
  HttpAnswer a = Send(lc, kAlice, "POST", "/v1/vexas", big);
  EXPECT_EQ(a.status, 413);
  EXPECT_EQ(Json::parse(a.body)["error"], "RequestEntityTooLarge");
  EXPECT_FALSE(a.Header("X-Reqid").empty());
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})");
}

TEST_F(ServerTest, JournalHoldsEachRequestAsSent) {
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC","desc":"\u003c&"})");
  Send(lc, kAlice, "GET", "/v1/vexas/demo/instances?region=z+0&release_ver=%2F");
  Send(lc, kBob, "POST", "/v1/vexas/demo/apply", "");
  const std::string binary("\xff\x00\x01", 3);
  Send(lc, kAlice, "POST", "/v1/vexas", binary);
  auto j = lc.Journal();
  ASSERT_EQ(j.size(), 4u);
  EXPECT_EQ(j[3].body, binary);
  j.pop_back();
  EXPECT_EQ(j[0].method, "POST");
  EXPECT_EQ(j[0].path, "/v1/vexas");
  EXPECT_EQ(j[0].contentType, "application/json");
  EXPECT_EQ(j[0].body, R"({"name":"demo","mode":"PUBLIC","desc":"\u003c&"})");
  EXPECT_EQ(j[1].query, "region=z+0&release_ver=%2F");
  EXPECT_EQ(j[1].Header("Host"), "127.0.0.1:" + std::to_string(lc.port()));
  EXPECT_EQ(j[2].Header("Authorization").rfind("Kelvo " + kBob.accessKey + ":", 0), 0u);

  lc.ClearJournal();
  Ok("POST", "/v1/vexas", R"({"name":"demo2","mode":"PUBLIC","desc":"\u003c&"})");
  Send(lc, kAlice, "GET", "/v1/vexas/demo/instances?region=z+0&release_ver=%2F");
  Send(lc, kBob, "POST", "/v1/vexas/demo/apply", "");
  EXPECT_EQ(lc.TakeReceived(),
            "POST /v1/vexas application/json "
            R"({"name":"demo2","mode":"PUBLIC","desc":"\u003c&"})"
            "\nGET /v1/vexas/demo/instances?region=z+0&release_ver=%2F\n"
            "POST /v1/vexas/demo/apply\n");
  EXPECT_EQ(lc.TakeReceived(), "");
  Send(lc, kAlice, "GET", "/v1/flavors");
  EXPECT_EQ(lc.TakeReceived(), "GET /v1/flavors\n");
}

}  // namespace
}  // namespace morva::zarnlocal
