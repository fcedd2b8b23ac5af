#include <gtest/gtest.h>

#include "api_client.h"
#include "auth.h"

namespace morva::zarnlocal {
namespace {

SignedParts Get(std::string_view path, std::string_view query = "") {
  return SignedParts{"GET", path, query, "127.0.0.1:3214", "", {}, ""};
}

TEST(StringToSignTest, FollowsTheCanonicalForm) {
  SignedParts apply{
      "POST", "/v1/vexas/demo/apply", "", "127.0.0.1:3214", "application/x-www-form-urlencoded", {},
      ""};
  SignedParts json{"POST", "/v1/vexas", "", "127.0.0.1:3214", "application/json", {}, "{\"a\":1}"};
  SignedParts octets{"PUT", "/x", "", "h", "application/octet-stream", {}, "raw"};
  SignedParts octetsWithParam{"PUT", "/x", "", "h", "application/octet-stream; charset=x",
                              {},    "raw"};
  SignedParts noType{"PUT", "/x", "", "h", "", {}, "raw"};
  SignedParts kelvo{"GET", "/x", "", "h", "", {}, ""};
  kelvo.headers = {{"x-kelvo-b", "2"},
                   {"X-Kelvo-A", "1"},
                   {"X-KELVO-A", "ignored"},
                   {"X-Kelvo-", "too short"},
                   {"X-Other", "no"}};
  const struct {
    SignedParts parts;
    std::string want;
  } cases[] = {
      {Get("/v1/vexas"), "GET /v1/vexas\nHost: 127.0.0.1:3214\n\n"},
      {Get("/v1/x", "b=2&a=1"), "GET /v1/x?b=2&a=1\nHost: 127.0.0.1:3214\n\n"},
      {apply,
       "POST /v1/vexas/demo/apply\nHost: 127.0.0.1:3214\nContent-Type: "
       "application/x-www-form-urlencoded\n\n"},
      {json, "POST /v1/vexas\nHost: 127.0.0.1:3214\nContent-Type: application/json\n\n{\"a\":1}"},
      {octets, "PUT /x\nHost: h\nContent-Type: application/octet-stream\n\n"},
      {octetsWithParam,
       "PUT /x\nHost: h\nContent-Type: application/octet-stream; charset=x\n\nraw"},
      {noType, "PUT /x\nHost: h\n\n"},
      {kelvo, "GET /x\nHost: h\nX-Kelvo-A: 1\nX-Kelvo-B: 2\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringToSign(c.parts), c.want);
  EXPECT_EQ(StringToSign(Get("/v1/vexas")).size(), 36u);
  EXPECT_EQ(StringToSign(apply).size(), 96u);
}

// Reference digests from Python's hmac module: a short key, a key of one
// whole block over an empty text, and a key longer than a block, which is
// hashed first.
TEST(SignatureTest, MatchesReferenceValue) {
  EXPECT_EQ(Signature("demo-secret", "GET /v1/vexas\nHost: 127.0.0.1:3214\n\n"),
            "6f-wS_QYAZbysawMv8tpWx7PY8A=");
  EXPECT_EQ(Signature(std::string(64, 'k'), ""), "trEL8XsW1zR6215BSRAnYduzvL0=");
  EXPECT_EQ(Signature(std::string(100, 'k'), "GET /v1/vexas\nHost: h\n\n"),
            "tUTfznXZMchznus8Dqnxp5AZCyM=");
  EXPECT_EQ(Base64Url("\xfb\xff"), "-_8=");
  EXPECT_EQ(Base64Url("abc"), "YWJj");
}

TEST(VerifyAuthorizationTest, AcceptsOnlyTheRightSignature) {
  KeyRing keys{{"AK1", "demo-secret"}};
  SignedParts parts = Get("/v1/vexas");
  const std::string good = "Kelvo AK1:6f-wS_QYAZbysawMv8tpWx7PY8A=";
  auto ok = VerifyAuthorization(good, parts, keys);
  ASSERT_FALSE(ok.err) << ok.err.Text();
  EXPECT_EQ(ok.value, "AK1");

  const char* refused[] = {
      "",                                        // missing
      "Basic AK1:6f-wS_QYAZbysawMv8tpWx7PY8A=",  // another scheme
      "Kelvo AK1",                               // no signature
      "Kelvo AK2:6f-wS_QYAZbysawMv8tpWx7PY8A=",  // unknown key
      "Kelvo AK1:6f-wS_QYAZbysawMv8tpWx7PY8B=",  // one character off
      "Kelvo AK1:6f-wS_QYAZbysawMv8tpWx7PY8A",   // padding dropped
  };
  for (const char* header : refused) {
    auto r = VerifyAuthorization(header, parts, keys);
    ASSERT_TRUE(r.err) << header;
    EXPECT_EQ(r.err.As<ApiFailure>()->name(), "unauthorized") << header;
    EXPECT_EQ(r.err.As<ApiFailure>()->status(), 401);
  }
  // The same header does not fit another request.
  EXPECT_TRUE(VerifyAuthorization(good, Get("/v1/regions"), keys).err);
}

class SignedRequestTest : public ControllerTest {};

TEST_F(SignedRequestTest, AcceptsASignedRequestAndRefusesAWrongKey) {
  EXPECT_EQ(Send(lc, kAlice, "GET", "/v1/regions").status, 200);
  ControllerAccount wrong{kAlice.accessKey, "not-the-secret"};
  HttpAnswer a = Send(lc, wrong, "GET", "/v1/regions");
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(nlohmann::json::parse(a.body)["error"], "unauthorized");
  auto unsigned_ = testing::SendHttp(lc.port(), {"GET", "/v1/regions", {}, ""});
  ASSERT_FALSE(unsigned_.err);
  EXPECT_EQ(unsigned_.value.status, 401);
}

TEST_F(SignedRequestTest, CoversTheBodyTheQueryAndTheDecodedPath) {
  auto req =
      SignedRequest(lc.port(), kAlice, "POST", "/v1/vexas", R"({"name":"a","mode":"PUBLIC"})");
  req.body = R"({"name":"b","mode":"PUBLIC"})";
  EXPECT_EQ(testing::SendHttp(lc.port(), req).value.status, 401);

  req = SignedRequest(lc.port(), kAlice, "GET", "/v1/vexas/demo/instances?region=z0&release_ver=");
  req.target = "/v1/vexas/demo/instances?region=z1&release_ver=";
  EXPECT_EQ(testing::SendHttp(lc.port(), req).value.status, 401);

  // %64emo is signed as "demo": the signature holds whatever the spelling.
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})");
  EXPECT_EQ(Send(lc, kAlice, "GET", "/v1/vexas/%64emo/info/brief").status, 200);
}

}  // namespace
}  // namespace morva::zarnlocal
