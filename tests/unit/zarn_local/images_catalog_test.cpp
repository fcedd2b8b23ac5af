#include <gmock/gmock.h>

#include <map>
#include <mutex>

#include "api_client.h"
#include "base/base64.h"
#include "support/loopback_server.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;
using ImagesTest = ControllerTest;

std::string BasicOf(const std::string& user, const std::string& password) {
  return Base64Encode(kStdEncoding, user + ":" + password);
}

TEST_F(ImagesTest, PushTokensListTheImageAndPullTokensNeedIt) {
  testing::LocalControllerOptions o;
  o.registry = "127.0.0.1:5999";
  o.registryToken = "s3cret";
  StartWith(o);
  EXPECT_EQ(Refusal("GET", "/v1/images/token?image_name=app%3A1.0&scope=pull").first, 404);
  EXPECT_EQ(Ok("GET", "/v1/images/token?image_name=app%3A1.0&scope=push").dump(),
            R"({"image_name":"127.0.0.1:5999/akalice0000000000001/app:1.0",)"
            R"("registry_address":"127.0.0.1:5999","token":"s3cret"})");
  // Without a tag the image is "latest".
  EXPECT_EQ(Ok("GET", "/v1/images/token?image_name=abcdef123456&scope=push")["image_name"],
            "127.0.0.1:5999/akalice0000000000001/abcdef123456:latest");
  EXPECT_EQ(Ok("GET", "/v1/images").dump(),
            R"([{"name":"app","tag":"1.0","ctime":"2017-06-01T08:00:01Z"},)"
            R"({"name":"abcdef123456","tag":"latest","ctime":"2017-06-01T08:00:02Z"}])");
  EXPECT_EQ(Ok("GET", "/v1/images/token?image_name=app%3A1.0&scope=pull")["token"], "s3cret");
  // Images belong to the account that pushed them.
  EXPECT_EQ(Ok("GET", "/v1/images", "", kBob), Json::array());
  EXPECT_EQ(Refusal("GET", "/v1/images/token?image_name=app%3A1.0&scope=pull", "", kBob).first,
            404);
  ASSERT_FALSE(lc.AddImage(kBob, "tool", "2"));
  EXPECT_EQ(Ok("GET", "/v1/images", "", kBob)[0]["name"], "tool");
}

// A registry of the test's own: the repositories it holds and their tags,
// answered as the registry API does, an unknown repository with 404. With
// a password it asks for basic authentication; with a token service, for
// a bearer token of the scope it names.
class FakeRegistry {
 public:
  struct Auth {
    std::string password;    // empty: none asked
    std::string tokenRealm;  // the token service's URL: bearer tokens
  };
  explicit FakeRegistry(Auth auth = {})
      : auth_(std::move(auth)), server_([this](testing::LoopbackServer::Conn& c) {
          std::string head = c.ReadHead();
          std::string path = head.substr(4, head.find(' ', 4) - 4);
          std::lock_guard<std::mutex> hold(mu_);
          std::string scope =
              path.rfind("/v2/_catalog", 0) == 0
                  ? "registry:catalog:*"
                  : "repository:" + path.substr(4, path.rfind("/tags/list") - 4) + ":pull";
          if (!Allowed(head, scope)) {
            std::string challenge = auth_.tokenRealm.empty()
                                        ? R"(Basic realm="fake")"
                                        : R"(Bearer realm=")" + auth_.tokenRealm +
                                              R"(",service="fake",scope=")" + scope + R"(")";
            c.Write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " + challenge +
                    "\r\nContent-Length: 0\r\n\r\n");
            return;
          }
          Json body;
          std::string link;
          if (path.rfind("/v2/_catalog", 0) == 0) {
            // Pages of pageSize_ repositories after "last", the next one named by a Link.
            size_t at = path.find("last=");
            std::string last =
                at == std::string::npos ? "" : path.substr(at + 5, path.find('&', at) - at - 5);
            body["repositories"] = Json::array();
            for (auto it = repos_.upper_bound(last); it != repos_.end(); ++it) {
              if (pageSize_ && body["repositories"].size() == pageSize_) {
                link =
                    "Link: </v2/_catalog?last=" + body["repositories"].back().get<std::string>() +
                    "&n=1000>; rel=\"next\"\r\n";
                break;
              }
              body["repositories"].push_back(it->first);
            }
          } else if (auto it = repos_.find(path.substr(4, path.rfind("/tags/list") - 4));
                     it != repos_.end() && path.size() > 14) {
            body = Json{{"name", it->first}, {"tags", it->second}};
          }
          std::string text =
              body.is_null() ? R"({"errors":[{"code":"NAME_UNKNOWN"}]})" : body.dump();
          c.Write(std::string(body.is_null() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                  "\r\n" + link + "Content-Type: application/json\r\nContent-Length: " +
                  std::to_string(text.size()) + "\r\n\r\n" + text);
        }) {}
  void Hold(const std::string& repo, std::vector<std::string> tags) {
    std::lock_guard<std::mutex> hold(mu_);
    repos_[repo] = std::move(tags);
  }
  // The catalogue in pages of this many repositories.
  void Paged(size_t pageSize) { pageSize_ = pageSize; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

 private:
  bool Allowed(const std::string& head, const std::string& scope) const {
    if (!auth_.tokenRealm.empty())
      return head.find("Authorization: Bearer T/" + scope) != std::string::npos;
    if (auth_.password.empty()) return true;
    return head.find("Authorization: Basic " + BasicOf("__PLOMBRIX_PULL__", auth_.password)) !=
           std::string::npos;
  }

  Auth auth_;
  std::mutex mu_;
  std::map<std::string, std::vector<std::string>> repos_;
  size_t pageSize_ = 0;
  testing::LoopbackServer server_;
};

// With the registry's API named, what is listed is what the registry
// holds: a push that failed after its token lists nothing.
TEST_F(ImagesTest, WithTheRegistrysApiTheListIsWhatItHolds) {
  FakeRegistry registry;
  testing::LocalControllerOptions o;
  o.extraArgs = {"--registry-api", registry.Url()};
  StartWith(o);
  Ok("GET", "/v1/images/token?image_name=app%3A1.0&scope=push");
  EXPECT_EQ(Ok("GET", "/v1/images"), Json::array());
  EXPECT_EQ(Refusal("GET", "/v1/images/token?image_name=app%3A1.0&scope=pull").first, 404);

  registry.Hold("akalice0000000000001/app", {"1.0", "2.0"});
  registry.Hold("akbob000000000000002/tool", {"1"});
  // Repositories past the first page are listed too.
  registry.Paged(1);
  EXPECT_EQ(Ok("GET", "/v1/images").dump(),
            R"([{"name":"app","tag":"1.0","ctime":"2017-06-01T08:00:01Z"},)"
            R"({"name":"app","tag":"2.0","ctime":"1970-01-01T00:00:00Z"}])");
  EXPECT_EQ(Ok("GET", "/v1/images/token?image_name=app%3A2.0&scope=pull")["token"],
            "zarn-local-registry-token");
  EXPECT_EQ(Ok("GET", "/v1/images", "", kBob)[0]["name"], "tool");
  EXPECT_EQ(Refusal("GET", "/v1/images/token?image_name=app%3A1.0&scope=pull", "", kBob).first,
            404);
}

TEST_F(ImagesTest, ARegistryThatDoesNotAnswerIsABadGateway) {
  testing::LoopbackServer silent([](testing::LoopbackServer::Conn& c) {
    c.ReadHead();
    c.Write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
  });
  testing::LocalControllerOptions o;
  o.extraArgs = {"--registry-api", "http://127.0.0.1:" + std::to_string(silent.port())};
  StartWith(o);
  EXPECT_EQ(Refusal("GET", "/v1/images"), std::pair(502, std::string("BadGateway")));
}

// The registry's credentials are its users' with the token as password:
// sent as basic authentication, or, to a registry with a token service,
// traded at its realm for a token of each scope it names.
TEST_F(ImagesTest, TheRegistryIsAskedWithItsCredentials) {
  // A token service that gives "T/<scope>" for the right credentials.
  testing::LoopbackServer tokens([](testing::LoopbackServer::Conn& c) {
    std::string head = c.ReadHead();
    std::string target = head.substr(4, head.find(' ', 4) - 4);
    size_t scope = target.find("scope=");
    bool known =
        head.find("Authorization: Basic " +
                  BasicOf("__PLOMBRIX_PULL__", "zarn-local-registry-token")) != std::string::npos;
    std::string decoded = PercentDecode(target.substr(scope + 6), true).value;
    std::string body = R"({"token":"T/)" + decoded + "\"}";
    c.Write(known && target.find("service=fake") != std::string::npos
                ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                      body
                : std::string("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"));
  });
  std::string realm = "http://127.0.0.1:" + std::to_string(tokens.port()) + "/token";
  for (const FakeRegistry::Auth& auth :
       {FakeRegistry::Auth{"zarn-local-registry-token", ""}, FakeRegistry::Auth{"", realm}}) {
    FakeRegistry registry(auth);
    registry.Hold("akalice0000000000001/app", {"1.0"});
    testing::LocalControllerOptions o;
    o.extraArgs = {"--registry-api", registry.Url()};
    StartWith(o);
    EXPECT_EQ(Ok("GET", "/v1/images")[0]["name"], "app") << auth.tokenRealm;
    (void)lc.Stop();

    // The wrong token: the error says what the registry refused.
    o.registryToken = "not-the-token";
    StartWith(o);
    HttpAnswer a = Send(lc, kAlice, "GET", "/v1/images");
    EXPECT_EQ(a.status, 502);
    EXPECT_THAT(a.body, ::testing::HasSubstr("refused the credentials")) << a.body;
    EXPECT_THAT(a.body, ::testing::HasSubstr("--registry-token")) << a.body;
    (void)lc.Stop();
  }
}

TEST_F(ImagesTest, RefusesBadTokenRequests) {
  const char* bad[] = {
      "image_name=app&scope=delete",      "image_name=app&scope=",
      "image_name=&scope=push",           "image_name=App&scope=push",
      "image_name=a%2Fb&scope=push",      "image_name=app%3A&scope=push",
      "image_name=app%3A%3Ax&scope=push",
  };
  for (const char* q : bad) {
    EXPECT_EQ(Refusal("GET", std::string("/v1/images/token?") + q).first, 400) << q;
  }
}

using CatalogTest = ControllerTest;

TEST_F(CatalogTest, DefaultCatalogueMixesFlavorsWithAndWithoutDisk) {
  Json flavors = Ok("GET", "/v1/flavors");
  ASSERT_GE(flavors.size(), 3u);
  EXPECT_EQ(flavors[0].dump(), R"({"name":"C1M1","cpu":1,"memory":1024,"disk":""})");
  bool withDisk = false, withGpu = false;
  for (const auto& f : flavors) {
    withDisk = withDisk || f["disk"] != "";
    withGpu = withGpu || f.contains("gpu");
  }
  EXPECT_TRUE(withDisk);
  EXPECT_TRUE(withGpu);
  Json regions = Ok("GET", "/v1/regions");
  EXPECT_EQ(regions[0]["name"], "z0");
  EXPECT_FALSE(regions.back().contains("desc"));  // a region without description
}

TEST_F(CatalogTest, CatalogueFileReplacesTheDefault) {
  testing::LocalControllerOptions o;
  o.catalogJson = R"({"flavors":[{"name":"S","cpu":4,"memory":8192}],"regions":[{"name":"r1"}]})";
  StartWith(o);
  EXPECT_EQ(Ok("GET", "/v1/flavors").dump(), R"([{"name":"S","cpu":4,"memory":8192,"disk":""}])");
  EXPECT_EQ(Ok("GET", "/v1/regions").dump(), R"([{"name":"r1"}])");
}

}  // namespace
}  // namespace morva::zarnlocal
