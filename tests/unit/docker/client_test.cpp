#include "docker/client.h"

#include <gtest/gtest.h>

#include <thread>

#include "docker/request.h"
#include "httpclient/dial_error.h"
#include "unit/docker/fake_transport.h"

namespace morva::docker {
namespace {

using namespace std::chrono_literals;
using testing::FakeTransport;
using testing::StallingBody;

struct Fixture {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<Client> client;

  explicit Fixture(std::string_view host = "unix:///run/test.sock",
                   std::string_view version = "v1.20",
                   VersionChoice choice = VersionChoice::kFixed) {
    auto made =
        Client::New(host, version, transport, {{"User-Agent", "engine-api-cli-1.0"}}, choice);
    EXPECT_FALSE(made.err) << made.err.Text();
    client = made.value;
  }
};

TEST(ParseHost, AcceptsTheThreeSchemes) {
  struct Case {
    const char* host;
    Endpoint want;
  } cases[] = {
      {"unix:///var/run/docker.sock", {"unix", "/var/run/docker.sock", ""}},
      {"tcp://127.0.0.1:2375", {"tcp", "127.0.0.1:2375", ""}},
      {"tcp://10.0.0.1:2375/base/", {"tcp", "10.0.0.1:2375", "/base"}},
      {"npipe:////./pipe/docker_engine", {"npipe", "//./pipe/docker_engine", ""}},
  };
  for (const auto& c : cases) {
    auto got = ParseHost(c.host);
    ASSERT_FALSE(got.err) << c.host << ": " << got.err.Text();
    EXPECT_EQ(got->proto, c.want.proto) << c.host;
    EXPECT_EQ(got->addr, c.want.addr) << c.host;
    EXPECT_EQ(got->basePath, c.want.basePath) << c.host;
  }
}

TEST(ParseHost, RejectsHostsItCannotReach) {
  for (const char* host :
       {"/var/run/docker.sock", "127.0.0.1:2375", "ssh://host", "unix://", "tcp:///path"}) {
    auto got = ParseHost(host);
    ASSERT_TRUE(got.err) << host;
    EXPECT_NE(got.err.Text().find(host), std::string::npos) << got.err.Text();
  }
}

TEST(SplitReference, TellsTagsFromRegistryPorts) {
  struct Case {
    const char* ref;
    const char* repo;
    const char* tag;
  } cases[] = {
      {"app", "app", ""},
      {"app:v1", "app", "v1"},
      {"reg:5000/u/app", "reg:5000/u/app", ""},
      {"reg:5000/u/app:v1", "reg:5000/u/app", "v1"},
      {"app@sha256:0123", "app@sha256:0123", ""},
  };
  for (const auto& c : cases) {
    auto [repo, tag] = SplitReference(c.ref);
    EXPECT_EQ(repo, c.repo) << c.ref;
    EXPECT_EQ(tag, c.tag) << c.ref;
  }
}

TEST(Client, SendsEachOperationInTheFormOfItsVersion) {
  const char* named = "filter=u%2Fapp%3Alatest";
  const char* referenced = "filters=%7B%22reference%22%3A%7B%22u%2Fapp%3Alatest%22%3Atrue%7D%7D";
  struct Case {
    const char* version;
    const char* list;  // the name filter of the listing, the one request whose form changes
  } cases[] = {
      {"1.20", named},      {"v1.24", named},     {"1.25", referenced}, {"1.40", referenced},
      {"1.41", referenced}, {"1.44", referenced}, {"1.52", referenced},
  };
  for (const auto& c : cases) {
    Fixture f("unix:///run/test.sock", c.version);
    auto ctx = Context::Background();
    for (const char* body : {"[]", "{}", "", "", "", "", "[]"}) f.transport->ThenRespond(200, body);
    EXPECT_FALSE(f.client->ImageList(ctx, {"u/app:latest", false}).err);
    EXPECT_FALSE(f.client->ImageInspect(ctx, "reg:5000/u/app:v1").err);
    EXPECT_FALSE(f.client->ImageTag(ctx, "abcdef123456", "reg:5000/u/app:v1"));
    EXPECT_FALSE(f.client->ImageTag(ctx, "app:v1", "reg:5000/u/app"));
    EXPECT_FALSE(f.client->ImagePush(ctx, "reg:5000/u/app:v1", {false, "QVVUSA==", nullptr}).err);
    EXPECT_FALSE(f.client->ImagePull(ctx, "reg:5000/u/app:v1", {false, "QVVUSA==", nullptr}).err);
    EXPECT_FALSE(f.client->ImageRemove(ctx, "reg:5000/u/app:v1", {}).err);

    std::string v = std::string("/v") + (c.version[0] == 'v' ? c.version + 1 : c.version);
    struct Want {
      const char* method;
      std::string path;
      const char* query;
    } want[] = {
        {"GET", v + "/images/json", c.list},
        {"GET", v + "/images/reg:5000/u/app:v1/json", ""},
        {"POST", v + "/images/abcdef123456/tag", "repo=reg%3A5000%2Fu%2Fapp&tag=v1"},
        {"POST", v + "/images/app:v1/tag", "repo=reg%3A5000%2Fu%2Fapp&tag=latest"},
        {"POST", v + "/images/reg:5000/u/app/push", "tag=v1"},
        {"POST", v + "/images/create", "fromImage=reg%3A5000%2Fu%2Fapp&tag=v1"},
        {"DELETE", v + "/images/reg:5000/u/app:v1", "noprune=1"},
    };
    ASSERT_EQ(f.transport->seen.size(), std::size(want)) << c.version;
    for (size_t i = 0; i < std::size(want); ++i) {
      const auto& seen = f.transport->seen[i];
      EXPECT_EQ(seen.method, want[i].method) << c.version << " " << i;
      EXPECT_EQ(seen.path, want[i].path) << c.version << " " << i;
      EXPECT_EQ(seen.query, want[i].query) << c.version << " " << i;
      EXPECT_EQ(seen.header.Get("User-Agent"), "engine-api-cli-1.0") << i;
      bool transfer = i == 4 || i == 5;
      EXPECT_EQ(seen.header.Get("X-Registry-Auth"), transfer ? "QVVUSA==" : "") << i;
    }
  }
}

TEST(Client, RefusesAVersionThatIsNone) {
  for (const char* version : {"", "1", "v", "1.x", "-1.2", "1.2.3", "1.+2", "1234567890.1"}) {
    EXPECT_TRUE(Client::New("unix:///run/test.sock", version, nullptr, {}).err) << version;
  }
}

TEST(Client, TcpEndpointsKeepTheirAddressAndBasePath) {
  Fixture f("tcp://127.0.0.1:2375/engine");
  f.transport->ThenRespond(200, R"({"Version":"1.12.0"})");
  ASSERT_FALSE(f.client->ServerVersion(Context::Background()).err);
  EXPECT_EQ(f.transport->seen.at(0).path, "/engine/v1.20/version");
}

TEST(Client, DecodesAnswers) {
  Fixture f;
  auto ctx = Context::Background();
  f.transport->ThenRespond(
      200, R"({"Version":"20.10.24+dfsg1","ApiVersion":"1.41","Components":[{"Name":"Engine"}]})");
  f.transport->ThenRespond(200, R"([{"Id":"sha256:09e1","RepoTags":["app:v1","app:latest"],
      "Size":6,"Labels":null},{"Id":"sha256:77aa","RepoTags":null}])");
  f.transport->ThenRespond(200, R"({"Id":"sha256:09e1","RepoTags":["reg/app:v1"],"Size":6})");
  f.transport->ThenRespond(200, R"([{"Untagged":"reg/app:v1"},{"Deleted":"sha256:09e1"}])");
  auto version = f.client->ServerVersion(ctx);
  ASSERT_FALSE(version.err) << version.err.Text();
  EXPECT_EQ(version->Version, "20.10.24+dfsg1");
  auto images = f.client->ImageList(ctx, {});
  ASSERT_FALSE(images.err) << images.err.Text();
  ASSERT_EQ(images->size(), 2u);
  EXPECT_EQ(images->at(0).ID, "sha256:09e1");
  EXPECT_EQ(images->at(0).RepoTags, (std::vector<std::string>{"app:v1", "app:latest"}));
  EXPECT_TRUE(images->at(1).RepoTags.empty());
  auto inspected = f.client->ImageInspect(ctx, "reg/app:v1");
  ASSERT_FALSE(inspected.err) << inspected.err.Text();
  EXPECT_EQ(inspected->ID, "sha256:09e1");
  EXPECT_EQ(inspected->RepoTags, std::vector<std::string>{"reg/app:v1"});
  auto removed = f.client->ImageRemove(ctx, "reg/app:v1", {});
  ASSERT_FALSE(removed.err) << removed.err.Text();
  EXPECT_EQ(removed->at(0).Untagged, "reg/app:v1");
  EXPECT_EQ(removed->at(1).Deleted, "sha256:09e1");
}

TEST(Client, ReportsDaemonErrorsWithTheirMessage) {
  struct Case {
    int status;
    const char* body;
    const char* contentType;
    const char* want;
  } cases[] = {
      {404, R"({"message":"No such image: app:v9"})", "application/json",
       "Error response from daemon: No such image: app:v9"},
      {404, "No such image: app:v9\n", "text/plain",
       "Error response from daemon: No such image: app:v9"},
      {500, "", "text/plain", "Error response from daemon: status 500"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.transport->ThenRespond(c.status, c.body, c.contentType);
    Error err = f.client->ImageTag(Context::Background(), "app:v9", "x");
    EXPECT_EQ(err.Text(), c.want);
    // Only the daemon's 404 says that the image does not exist.
    EXPECT_EQ(IsErrNotFound(err), c.status == 404) << c.want;
  }
  EXPECT_FALSE(IsErrNotFound(NewError("Error response from daemon: No such image: app:v9")));
  Fixture f;
  f.transport->ThenRespond(200, R"({"Version":)");
  EXPECT_TRUE(f.client->ServerVersion(Context::Background()).err);
}

TEST(Client, AnEndpointThatCannotBeReachedIsNamed) {
  using platform::ConnectFailure;
  const std::string dial = R"(Get "http://docker/v1.20/version": dial unix /s: connect: why)";
  const std::string down =
      "Cannot connect to the Docker daemon at unix:///s. Is the docker daemon running?";
  struct Case {
    ConnectFailure failure;
    std::string want;
  } cases[] = {
      {ConnectFailure::kRefused, down},
      {ConnectFailure::kNoSuchEndpoint, down},
      {ConnectFailure::kTimedOut, down},
      {ConnectFailure::kPermissionDenied,
       "permission denied while trying to connect to the Docker daemon socket at unix:///s: " +
           dial},
      {ConnectFailure::kOther, dial},
  };
  for (const auto& c : cases) {
    Fixture f("unix:///s");
    f.transport->Then([&](http::Request&, FakeTransport&) -> Result<http::ResponsePtr> {
      return MakeError<httpclient::DialError>(dial, c.failure);
    });
    EXPECT_EQ(f.client->ServerVersion(Context::Background()).err.Text(), c.want);
  }
  // Only a connection that was not made: any other failure stays as it is.
  Fixture f("unix:///s");
  f.transport->Then([](http::Request&, FakeTransport&) -> Result<http::ResponsePtr> {
    return NewError("Get \"http://docker/v1.20/version\": connection reset by peer");
  });
  EXPECT_EQ(f.client->ServerVersion(Context::Background()).err.Text(),
            "Get \"http://docker/v1.20/version\": connection reset by peer");
}

TEST(Client, RetriesATransferOnceWithTheRenewedCredential) {
  Fixture f;
  f.transport->ThenRespond(401, R"({"message":"unauthorized"})");
  f.transport->ThenRespond(200, R"({"status":"ok"})");
  int asked = 0;
  ImagePushOptions options{false, "first", [&]() -> Result<std::string> {
                             ++asked;
                             return std::string();
                           }};
  auto stream = f.client->ImagePush(Context::Background(), "reg/app:v1", options);
  ASSERT_FALSE(stream.err) << stream.err.Text();
  EXPECT_EQ(ReadAll(*stream.value).value, R"({"status":"ok"})");
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(f.transport->seen.size(), 2u);
  EXPECT_EQ(f.transport->seen[0].header.Get("X-Registry-Auth"), "first");
  EXPECT_TRUE(f.transport->seen[1].header.Has("X-Registry-Auth"));
  EXPECT_EQ(f.transport->seen[1].header.Get("X-Registry-Auth"), "");

  // A second refusal is final, and without a callback so is the first.
  f.transport->ThenRespond(401, R"({"message":"unauthorized"})");
  f.transport->ThenRespond(401, R"({"message":"still unauthorized"})");
  EXPECT_EQ(f.client->ImagePull(Context::Background(), "reg/app:v1", options).err.Text(),
            "Error response from daemon: still unauthorized");
  f.transport->ThenRespond(401, R"({"message":"unauthorized"})");
  EXPECT_EQ(f.client->ImagePull(Context::Background(), "reg/app:v1", {}).err.Text(),
            "Error response from daemon: unauthorized");
  EXPECT_TRUE(f.transport->exhausted());
}

TEST(Client, ADoneContextSendsNothing) {
  Fixture f;
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel();
  EXPECT_EQ(f.client->ImageRemove(ctx, "reg/app:v1", {}).err.Text(), "context canceled");
  EXPECT_TRUE(f.transport->seen.empty());
}

TEST(Client, DeadlineAbandonsARequestTheDaemonNeverAnswers) {
  Fixture f;
  f.transport->Then([](http::Request&, FakeTransport& t) -> Result<http::ResponsePtr> {
    t.WaitCancelled();
    return NewError("request abandoned");
  });
  auto [ctx, release] = Context::WithTimeout(Context::Background(), 50ms);
  auto start = std::chrono::steady_clock::now();
  auto got = f.client->ServerVersion(ctx);
  EXPECT_EQ(got.err.Text(), "context deadline exceeded");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  release();
}

TEST(Client, CancellingStopsAStreamBeingRead) {
  Fixture f;
  f.transport->Then([](http::Request&, FakeTransport& t) -> Result<http::ResponsePtr> {
    auto resp = std::make_unique<http::Response>();
    resp->statusCode = 200;
    resp->body = std::make_unique<StallingBody>(t, "{\"status\":\"Pushing\"}\n");
    return resp;
  });
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto stream = f.client->ImagePush(ctx, "reg/app:v1", {});
  ASSERT_FALSE(stream.err) << stream.err.Text();
  std::thread interrupt([&, c = cancel] {
    std::this_thread::sleep_for(20ms);
    c();
  });
  auto got = ReadAll(*stream.value);
  interrupt.join();
  EXPECT_EQ(got.err.Text(), "context canceled");
  EXPECT_TRUE(f.transport->cancelled());
}

}  // namespace
}  // namespace morva::docker
