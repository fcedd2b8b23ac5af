// The API version a client settles on with a daemon that refuses the one
// it asked at first.
#include <gtest/gtest.h>

#include "docker/client.h"
#include "unit/docker/fake_transport.h"

namespace morva::docker {
namespace {

using testing::FakeTransport;

const char kRefusal[] =
    "client version 1.20 is too old. Minimum supported API version is 1.44, please upgrade your "
    "client to a newer version\n";

struct Negotiating {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<Client> client;

  explicit Negotiating(VersionChoice choice = VersionChoice::kNegotiate,
                       std::string_view host = "unix:///run/test.sock") {
    client = Client::New(host, "v1.20", transport, {}, choice).value;
  }
  // The engine's answer to a path below 1.24, plain text, with its newest
  // version in the header (none when advertised is empty).
  void ThenRefuse(const std::string& advertised = "1.52", const std::string& text = kRefusal) {
    transport->Then([=](http::Request&, FakeTransport&) -> Result<http::ResponsePtr> {
      auto resp = std::make_unique<http::Response>();
      resp->statusCode = 400;
      resp->header.Set("Content-Type", "text/plain; charset=utf-8");
      if (!advertised.empty()) resp->header.Set("Api-Version", advertised);
      resp->body = std::make_unique<testing::TextBody>(text);
      return resp;
    });
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const auto& s : transport->seen) out.push_back(s.path);
    return out;
  }
};

TEST(Negotiation, GoesOnAtTheNewestVersionBothSpeak) {
  struct Case {
    const char* range;  // the daemon's answer at /version
    const char* chosen;
  } cases[] = {
      {R"({"ApiVersion":"1.47","MinAPIVersion":"1.24"})", "/v1.47"},
      {R"({"ApiVersion":"1.55","MinAPIVersion":"1.40"})", "/v1.52"},
      {R"({"ApiVersion":"1.52","MinAPIVersion":"1.44","Version":"29.0.0"})", "/v1.52"},
  };
  for (const auto& c : cases) {
    Negotiating n;
    n.ThenRefuse();
    n.transport->ThenRespond(200, c.range);
    n.transport->ThenRespond(200, R"({"Version":"29.0.0"})");
    n.transport->ThenRespond(200, "[]");
    auto version = n.client->ServerVersion(Context::Background());
    ASSERT_FALSE(version.err) << version.err.Text();
    EXPECT_EQ(version->Version, "29.0.0");
    EXPECT_FALSE(n.client->ImageList(Context::Background(), {"app:v1", false}).err);
    std::string chosen = c.chosen;
    EXPECT_EQ(n.Paths(), (std::vector<std::string>{"/v1.20/version", "/version",
                                                   chosen + "/version", chosen + "/images/json"}))
        << c.range;
    EXPECT_EQ("/v" + n.client->version().String(), chosen);
  }
}

TEST(Negotiation, FallsBackOnTheRefusalWhenTheRangeIsNotTold) {
  struct Case {
    int versionStatus;  // of the unversioned /version
    const char* advertised;
    const char* retried;  // empty: the refusal is the result
  } cases[] = {
      {404, "1.45", "/v1.45/version"},  // the refusal's Api-Version header
      {404, "", "/v1.44/version"},      // its text: the daemon serves its minimum
      {500, "x", "/v1.44/version"},
  };
  for (const auto& c : cases) {
    Negotiating n;
    n.ThenRefuse(c.advertised);
    n.transport->ThenRespond(c.versionStatus, R"({"message":"page not found"})");
    n.transport->ThenRespond(200, R"({"Version":"25.0.0"})");
    auto version = n.client->ServerVersion(Context::Background());
    ASSERT_FALSE(version.err) << version.err.Text();
    EXPECT_EQ(n.Paths().back(), c.retried);
  }

  // Nothing says what the daemon serves: its refusal stands.
  Negotiating n;
  n.ThenRefuse("", "client version 1.20 is too old\n");
  n.transport->ThenRespond(404, "");
  EXPECT_EQ(n.client->ServerVersion(Context::Background()).err.Text(),
            "Error response from daemon: client version 1.20 is too old");
  EXPECT_EQ(n.transport->seen.size(), 2u);
}

TEST(Negotiation, ADaemonOfNoVersionSpokenFailsWithBothRanges) {
  Negotiating n;
  n.ThenRefuse("1.60", "client version 1.20 is too old. Minimum supported API version is 1.53\n");
  n.transport->ThenRespond(200, R"({"ApiVersion":"1.60","MinAPIVersion":"1.53"})");
  Error err = n.client->ServerVersion(Context::Background()).err;
  EXPECT_EQ(err.Text(),
            "The Docker daemon at unix:///run/test.sock serves API versions 1.53 to 1.60, none of "
            "which this client speaks (1.20 to 1.52)");
  EXPECT_NE(err.As<UnsupportedAPIVersions>(), nullptr);
  EXPECT_TRUE(n.transport->exhausted());
  EXPECT_EQ(n.transport->seen.size(), 2u) << "nothing is asked again";
}

TEST(Negotiation, HappensOnceAndOnlyForAVersionRefusedAsTooOld) {
  // A refusal of the chosen version is final.
  Negotiating again;
  again.ThenRefuse();
  again.transport->ThenRespond(200, R"({"ApiVersion":"1.52","MinAPIVersion":"1.44"})");
  again.ThenRefuse("1.52", "client version 1.52 is too old. Minimum supported API version is 1.53");
  EXPECT_EQ(again.client->ServerVersion(Context::Background()).err.Text(),
            "Error response from daemon: client version 1.52 is too old. Minimum supported API "
            "version is 1.53");
  EXPECT_TRUE(again.transport->exhausted());

  // Other refusals, and every refusal of a fixed version, come back as
  // the daemon gave them.
  struct Case {
    VersionChoice choice;
    int status;
    const char* body;
  } cases[] = {
      {VersionChoice::kNegotiate, 400, R"({"message":"invalid reference format"})"},
      {VersionChoice::kNegotiate, 500, kRefusal},
      {VersionChoice::kFixed, 400, kRefusal},
  };
  for (const auto& c : cases) {
    Negotiating n(c.choice);
    n.transport->ThenRespond(c.status, c.body);
    Error err = n.client->ImageTag(Context::Background(), "app:v1", "reg/app:v1");
    EXPECT_NE(err.As<ErrorResponse>(), nullptr) << c.body;
    EXPECT_EQ(n.transport->seen.size(), 1u) << c.body;
    EXPECT_EQ(n.client->version().String(), "1.20");
  }
}

TEST(Negotiation, AsksTheRangeUnderTheBasePathOfATcpEndpoint) {
  Negotiating n(VersionChoice::kNegotiate, "tcp://127.0.0.1:2375/engine");
  n.ThenRefuse();
  n.transport->ThenRespond(200, R"({"ApiVersion":"1.44","MinAPIVersion":"1.24"})");
  n.transport->ThenRespond(200, "[]");
  ASSERT_FALSE(n.client->ImageRemove(Context::Background(), "app:v1", {}).err);
  EXPECT_EQ(n.Paths(), (std::vector<std::string>{"/engine/v1.20/images/app:v1", "/engine/version",
                                                 "/engine/v1.44/images/app:v1"}));
  EXPECT_EQ(n.transport->seen[2].query, "noprune=1");
}

TEST(Negotiation, AnErrorAnswerIsReadOnlyUpToItsLimit) {
  Negotiating n(VersionChoice::kFixed);
  n.transport->Then([](http::Request&, FakeTransport&) -> Result<http::ResponsePtr> {
    auto resp = std::make_unique<http::Response>();
    resp->statusCode = 500;
    resp->body = std::make_unique<testing::TextBody>(std::string(64 << 20, 'x'), 1 << 16);
    return resp;
  });
  Error err = n.client->ImageTag(Context::Background(), "app:v1", "reg/app:v1");
  const auto* answer = err.As<ErrorResponse>();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->Message.size(), size_t{1} << 20);
}

}  // namespace
}  // namespace morva::docker
