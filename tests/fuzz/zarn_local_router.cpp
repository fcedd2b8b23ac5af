// zarn-local's controller behind its HTTP layer: signed requests of any
// method, path, query and body, against a state with a vexa, a release
// and a running instance. Every answer is one the controller means to
// give: no handler fails inside (500), every answer carries its request
// id, and an answer with a JSON body holds JSON, errors in their shape.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "auth.h"
#include "controller.h"
#include "setup.h"
#include "support.h"

namespace morva::fuzz {
namespace {

using httpd::HttpRequest;
using httpd::HttpResponse;

struct Account {
  const char* accessKey;
  const char* secretKey;
};
constexpr Account kAccounts[] = {{"AKALICE0000000000001", "alice-secret-key-0001"},
                                 {"AKBOB000000000000002", "bob-secret-key-0002"}};
constexpr const char* kMethods[] = {"GET", "POST", "DELETE", "HEAD", "PUT", "PATCH", "OPTIONS"};
constexpr std::string_view kHost = "127.0.0.1:3214";

httpd::HttpRequest Signed(std::string_view method, std::string_view target, std::string_view body,
                          const Account& who) {
  httpd::HttpRequest req;
  req.method = method;
  req.target = target;
  req.body = body;
  req.host = kHost;
  req.headers = {{"Host", req.host}};
  if (!body.empty()) req.headers.emplace_back("Content-Type", "application/json");
  size_t q = target.find('?');
  std::string_view rawPath = target.substr(0, q);
  std::string_view rawQuery = q == std::string_view::npos ? "" : target.substr(q + 1);
  auto path = zarnlocal::PercentDecode(rawPath, false);
  zarnlocal::SignedParts parts{req.method, path.err ? rawPath : path.value, rawQuery,
                               kHost,      req.Header("Content-Type"),      {},
                               req.body};
  req.headers.emplace_back("Authorization",
                           std::string("Kelvo ") + who.accessKey + ":" +
                               zarnlocal::Signature(who.secretKey, zarnlocal::StringToSign(parts)));
  return req;
}

// The body as sent: given whole, or made piece by piece.
std::string BodyOf(const httpd::HttpResponse& r) {
  if (!r.source) return std::string(r.body);
  std::string body;
  for (std::string_view piece; !(piece = r.source->Next()).empty();) body += piece;
  return body;
}

void CheckAnswer(const httpd::HttpResponse& r, std::string_view what) {
  const std::string body = BodyOf(r);
  Expect(r.status != 500, "no handler fails inside", std::string(what) + "\n" + body);
  Expect(r.status >= 200 && r.status < 500, "a known status", std::to_string(r.status));
  bool reqid = false;
  for (const auto& [name, value] : r.headers)
    reqid = reqid || (name == "X-Reqid" && !value.empty());
  Expect(reqid, "every answer has its request id", what);
  if (r.contentType != "application/json") return;
  auto j = nlohmann::json::parse(body, nullptr, false);
  Expect(!j.is_discarded(), "a JSON answer holds JSON", body);
  if (r.status >= 400) {
    Expect(j.is_object() && j["error"].is_string() && j["desc"].is_string(),
           "an error has its shape", body);
  }
}

// A fresh controller per input: what one input changes never reaches the next.
struct World {
  std::unique_ptr<zarnlocal::Service> svc;
  std::unique_ptr<zarnlocal::Controller> controller;

  World() {
    zarnlocal::Options opts;
    opts.startTime = "2017-06-01T08:00:00Z";
    svc = zarnlocal::MakeService(opts).value;
    svc->keys = {{kAccounts[0].accessKey, kAccounts[0].secretKey},
                 {kAccounts[1].accessKey, kAccounts[1].secretKey}};
    controller = std::make_unique<zarnlocal::Controller>(*svc);
    const Account& alice = kAccounts[0];
    for (auto [target, body] : {
             std::pair{"/v1/vexas", R"({"name":"demo","mode":"PUBLIC"})"},
             {"/v1/vexas/demo/releases",
              R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","port":8080})"},
             {"/v1/vexas/demo/deployments", R"({"verstr":"v1","region":"z0","expect":1})"},
             {"/v1/vexas/demo/autoscalings/cpu", R"({"region":"z0","min_num":1,"max_num":2})"},
         }) {
      httpd::HttpResponse r = controller->Handle(Signed("POST", target, body, alice));
      Expect(r.status == 200, "the state is set up", target);
    }
  }
};

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva::fuzz;
  Input in(data, size);
  const char* method = kMethods[in.Byte() % std::size(kMethods)];
  const Account& who = kAccounts[in.Byte() % 2];
  // The target, then after a line end the body.
  std::string_view rest = in.Rest();
  size_t end = rest.find('\n');
  std::string_view target = rest.substr(0, end);
  std::string_view body = end == std::string_view::npos ? "" : rest.substr(end + 1);
  if (target.empty()) return 0;
  World world;
  morva::httpd::HttpResponse r = world.controller->Handle(Signed(method, target, body, who));
  CheckAnswer(r, std::string(method) + " " + std::string(target));
  return 0;
}
