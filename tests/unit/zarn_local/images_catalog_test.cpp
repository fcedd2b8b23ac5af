#include <map>
#include <mutex>

#include "api_client.h"
#include "support/loopback_server.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;
using ImagesTest = ControllerTest;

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
// answered as the registry API does, an unknown repository with 404.
class FakeRegistry {
 public:
  FakeRegistry()
      : server_([this](testing::LoopbackServer::Conn& c) {
          std::string head = c.ReadHead();
          std::string path = head.substr(4, head.find(' ', 4) - 4);
          std::lock_guard<std::mutex> hold(mu_);
          Json body;
          if (path.rfind("/v2/_catalog", 0) == 0) {
            body["repositories"] = Json::array();
            for (const auto& [repo, tags] : repos_) body["repositories"].push_back(repo);
          } else if (auto it = repos_.find(path.substr(4, path.rfind("/tags/list") - 4));
                     it != repos_.end() && path.size() > 14) {
            body = Json{{"name", it->first}, {"tags", it->second}};
          }
          std::string text =
              body.is_null() ? R"({"errors":[{"code":"NAME_UNKNOWN"}]})" : body.dump();
          c.Write(std::string(body.is_null() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(text.size()) + "\r\n\r\n" + text);
        }) {}
  void Hold(const std::string& repo, std::vector<std::string> tags) {
    std::lock_guard<std::mutex> hold(mu_);
    repos_[repo] = std::move(tags);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

 private:
  std::mutex mu_;
  std::map<std::string, std::vector<std::string>> repos_;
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
