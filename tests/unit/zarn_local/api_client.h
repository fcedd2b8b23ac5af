// Signed requests to a running zarn-local, made the way the tool makes
// them, for the server's tests.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "auth.h"
#include "router.h"
#include "support/local_controller.h"

namespace morva::zarnlocal {

using testing::ControllerAccount;
using testing::HttpAnswer;
using testing::kAlice;
using testing::kBob;
using testing::LocalController;

// Builds a request whose Authorization header is worked out from the same values that are sent.
// The server has to arrive at the same string to sign, so a test that sends these parts by hand
// must keep target, host, content type and body as given here.
inline testing::HttpRequest SignedRequest(int port, const ControllerAccount& who,
                                          const std::string& method, const std::string& target,
                                          const std::string& body = "",
                                          std::string contentType = "") {
  // A body without a stated type is sent as JSON. With neither, no Content-Type header is sent.
  if (contentType.empty() && !body.empty()) contentType = "application/json";
  // "/v1/vexas?x=1" splits into "/v1/vexas" and "x=1". Without a question mark, find gives npos
  // and the whole target is the path.
  size_t q = target.find('?');
  std::string rawPath = target.substr(0, q);
  std::string rawQuery = q == std::string::npos ? "" : target.substr(q + 1);
  // The path is signed in its decoded form, while the query is signed just as it stands in the
  // target.
  std::string path = PercentDecode(rawPath, false).value;
  std::string host = "127.0.0.1:" + std::to_string(port);
  SignedParts parts{method, path, rawQuery, host, contentType, {}, body};
  testing::HttpRequest req{method, target, {}, body};
  if (!contentType.empty()) req.headers.emplace_back("Content-Type", contentType);
  req.headers.emplace_back("Authorization", "Kelvo " + who.accessKey + ":" +
                                                Signature(who.secretKey, StringToSign(parts)));
  return req;
}

inline HttpAnswer Send(LocalController& lc, const ControllerAccount& who, const std::string& method,
                       const std::string& target, const std::string& body = "") {
  auto a = testing::SendHttp(lc.port(), SignedRequest(lc.port(), who, method, target, body));
  // EXPECT is used because ASSERT works only in functions that return void. After a failed send
  // the caller still gets an answer to compare.
  EXPECT_FALSE(a.err) << a.err.Text();
  return a.value;
}

// The JSON answer of a request that must succeed.
inline nlohmann::ordered_json Ok(LocalController& lc, const ControllerAccount& who,
                                 const std::string& method, const std::string& target,
                                 const std::string& body = "") {
  HttpAnswer a = Send(lc, who, method, target, body);
  EXPECT_EQ(a.status, 200) << method << " " << target << ": " << a.body;
  // An empty body is a valid success and becomes JSON null.
  if (a.body.empty()) return nullptr;
  // Parsing without exceptions turns a broken body into a discarded value, so the test fails in
  // its own checks.
  return nlohmann::ordered_json::parse(a.body, nullptr, false);
}

// The status and error name of a request that must fail.
inline std::pair<int, std::string> Refusal(LocalController& lc, const ControllerAccount& who,
                                           const std::string& method, const std::string& target,
                                           const std::string& body = "") {
  HttpAnswer a = Send(lc, who, method, target, body);
  auto j = nlohmann::json::parse(a.body, nullptr, false);
  EXPECT_EQ(a.Header("Content-Type"), "application/json") << a.body;
  // Looking up a missing "desc" adds a null, which is not a string, so the check fails without
  // throwing.
  EXPECT_TRUE(j.is_object() && j["desc"].is_string()) << a.body;
  // If the answer is not an object, the body takes the place of the error name, and a failed
  // comparison then shows what came back.
  return {a.status, j.is_object() ? j.value("error", "") : a.body};
}

// A controller per test, with a stepping clock from 2017-06-01T08:00:00Z.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartWith({}); }
  // The program must have ended in order: no crash, no sanitizer report.
  void TearDown() override {
    Error err = lc.Stop();
    EXPECT_FALSE(err) << err.Text();
  }
  // SetUp has already started a controller with default options when a test calls this again with
  // its own. The ASSERT leaves only this function, so a test body that called it would go on.
  void StartWith(const testing::LocalControllerOptions& o) {
    auto port = lc.Start(o);
    ASSERT_FALSE(port.err) << port.err.Text();
  }
  nlohmann::ordered_json Ok(const std::string& method, const std::string& target,
                            const std::string& body = "", const ControllerAccount& who = kAlice) {
    // The member hides the free function of the same name, so the call has to name the namespace.
    return zarnlocal::Ok(lc, who, method, target, body);
  }
  std::pair<int, std::string> Refusal(const std::string& method, const std::string& target,
                                      const std::string& body = "",
                                      const ControllerAccount& who = kAlice) {
    return zarnlocal::Refusal(lc, who, method, target, body);
  }
  // A vexa of Alice's with release v1 (image app:1.0, flavor C1M1).
  void MakeRelease(const std::string& vexa = "demo", const std::string& mode = "PRIVATE") {
    // The vexa must exist before its release can be added. Names are put into the JSON as they
    // are, so they must not contain quotes or backslashes.
    Ok("POST", "/v1/vexas", R"({"name":")" + vexa + R"(","mode":")" + mode + R"("})");
    Ok("POST", "/v1/vexas/" + vexa + "/releases",
       R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","mount_path":"","port":8080,)"
       R"("health_check":{"path":"/health","timeout":3},"log_file_paths":null})");
  }
  // The number is the total wanted for that release and region, not a number to add: 3 followed by
  // 1 leaves one instance.
  void Deploy(const std::string& vexa, const std::string& verstr, const std::string& region,
              int expect) {
    Ok("POST", "/v1/vexas/" + vexa + "/deployments",
       R"({"verstr":")" + verstr + R"(","region":")" + region + R"(","expect":)" +
           std::to_string(expect) + "}");
  }

  LocalController lc;
};

}  // namespace morva::zarnlocal
