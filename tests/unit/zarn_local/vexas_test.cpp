#include "api_client.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;
using VexasTest = ControllerTest;

TEST_F(VexasTest, RegisterListAndUnregister) {
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PRIVATE","desc":"first <one> & only"})");
  Ok("POST", "/v1/vexas", R"({"name":"other","mode":"PUBLIC"})");
  // Members come in record order, "desc" always present in the list.
  EXPECT_EQ(Ok("GET", "/v1/vexas").dump(),
            R"([{"desc":"first <one> & only","mode":"PRIVATE","name":"demo"},)"
            R"({"desc":"","mode":"PUBLIC","name":"other"}])");
  EXPECT_EQ(Ok("GET", "/v1/vexas", "", kBob), Json::array());
  Ok("DELETE", "/v1/vexas/demo");
  EXPECT_EQ(Ok("GET", "/v1/vexas").size(), 1u);
  EXPECT_EQ(Refusal("DELETE", "/v1/vexas/demo"), std::pair(404, std::string("NotFound")));
}

TEST_F(VexasTest, RefusesBadRegistrations) {
  Ok("POST", "/v1/vexas", R"({"name":"taken","mode":"PUBLIC"})");
  const struct {
    std::string body;
    int status;
    std::string name;
  } cases[] = {
      {R"({"name":"taken","mode":"PRIVATE"})", 409, "Conflict"},
      {R"({"name":"x","mode":"private"})", 400, "InvalidArgs"},  // the tool upper-cases
      {R"({"name":"x","mode":"FOO"})", 400, "InvalidArgs"},
      {R"({"name":"","mode":"PRIVATE"})", 400, "InvalidArgs"},
      {R"({"name":"a/b","mode":"PRIVATE"})", 400, "InvalidArgs"},
      {R"({"name":7,"mode":"PRIVATE"})", 400, "InvalidArgs"},
      {R"({"name":"x","mode":"PRIVATE")", 400, "InvalidArgs"},  // cut short
      {R"(["x"])", 400, "InvalidArgs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal("POST", "/v1/vexas", c.body), std::pair(c.status, c.name)) << c.body;
  }
  // Another account's name is taken as well.
  EXPECT_EQ(Refusal("POST", "/v1/vexas", R"({"name":"taken","mode":"PUBLIC"})", kBob).first, 409);
}

TEST_F(VexasTest, MemberNamesMatchWithoutLetterCase) {
  Ok("POST", "/v1/vexas", R"({"NAME":"demo","Mode":"PUBLIC","unknown":[1,2]})");
  EXPECT_EQ(Ok("GET", "/v1/vexas")[0]["mode"], "PUBLIC");
}

TEST_F(VexasTest, OnlyTheOwnerUnregisters) {
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})");
  EXPECT_EQ(Refusal("DELETE", "/v1/vexas/demo", "", kBob).first, 403);
  EXPECT_EQ(Ok("GET", "/v1/vexas").size(), 1u);
}

TEST_F(VexasTest, ApplyGrantsAccessToAnotherAccountsPublicVexa) {
  Ok("POST", "/v1/vexas", R"({"name":"pub","mode":"PUBLIC"})");
  Ok("POST", "/v1/vexas", R"({"name":"priv","mode":"PRIVATE"})");
  Ok("POST", "/v1/vexas", R"({"name":"prot","mode":"PROTECTED"})");
  EXPECT_EQ(Refusal("GET", "/v1/vexas/pub/info/brief", "", kBob).first, 403);

  Ok("POST", "/v1/vexas/pub/apply", "", kBob);
  EXPECT_EQ(Ok("GET", "/v1/vexas", "", kBob)[0]["name"], "pub");
  EXPECT_EQ(Ok("GET", "/v1/vexas/pub/info/brief", "", kBob)["mode"], "PUBLIC");
  // Reading is granted, changing is not.
  EXPECT_EQ(Refusal("POST", "/v1/vexas/pub/releases", R"({"verstr":"v9"})", kBob).first, 403);

  const struct {
    std::string path;
    const ControllerAccount* who;
    int status;
  } refused[] = {
      {"/v1/vexas/pub/apply", &kBob, 409},    // granted already
      {"/v1/vexas/pub/apply", &kAlice, 409},  // one's own
      {"/v1/vexas/priv/apply", &kBob, 403},
      {"/v1/vexas/prot/apply", &kBob, 403},
      {"/v1/vexas/nope/apply", &kBob, 404},
      {"/v1/vexas/priv/unapply", &kBob, 404},  // nothing to give up
  };
  for (const auto& r : refused) {
    EXPECT_EQ(Refusal("POST", r.path, "", *r.who).first, r.status) << r.path;
  }

  Ok("POST", "/v1/vexas/pub/unapply", "", kBob);
  EXPECT_EQ(Ok("GET", "/v1/vexas", "", kBob), Json::array());
  EXPECT_EQ(Refusal("GET", "/v1/vexas/pub/info/brief", "", kBob).first, 403);
}

TEST_F(VexasTest, AnEscapedSlashStaysInsideTheName) {
  // "a%2Fapply" is one segment: it must not reach the apply route.
  EXPECT_EQ(Refusal("DELETE", "/v1/vexas/a%2Fapply"), std::pair(404, std::string("NotFound")));
  EXPECT_EQ(Refusal("POST", "/v1/vexas/demo%2Fx/apply").first, 404);
}

}  // namespace
}  // namespace morva::zarnlocal
