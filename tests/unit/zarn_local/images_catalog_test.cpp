#include "api_client.h"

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
