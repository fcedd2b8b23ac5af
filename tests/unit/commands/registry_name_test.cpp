#include "commands/registry_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/docker/fake_transport.h"

namespace morva::commands {
namespace {

using docker::testing::FakeTransport;

const char kName[] = "reg/u/app:v1";

struct Daemon {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<docker::Client> cli =
      docker::Client::New("unix:///run/test.sock", "v1.20", transport, {}).value;
};

TEST(RegistryName, NamesAfterThePushWhatItNamedBefore) {
  struct Case {
    const char* what;
    int beforeStatus;  // the inspection before tagging
    const char* before;
    int afterStatus;  // the inspection once tagged
    const char* after;
    const char* restore;  // the request the clean-up makes, empty for none
  } cases[] = {
      {"named nothing", 404, R"({"message":"No such image"})", 200,
       R"({"Id":"sha256:new","RepoTags":["app:v1","reg/u/app:v1"]})",
       "DELETE /v1.20/images/reg/u/app:v1 noprune=1"},
      {"named the pushed image", 200, R"({"Id":"sha256:new"})", 200,
       R"({"Id":"sha256:new","RepoTags":["app:v1","reg/u/app:v1"]})", ""},
      {"named another image", 200, R"({"Id":"sha256:old"})", 200,
       R"({"Id":"sha256:new","RepoTags":["app:v1","reg/u/app:v1"]})",
       "POST /v1.20/images/sha256:old/tag repo=reg%2Fu%2Fapp&tag=v1"},
      // Removing it would delete the image it was given to.
      {"is the only name of an image pushed by id", 404, "{}", 200,
       R"({"Id":"sha256:new","RepoTags":["reg/u/app:v1"]})", ""},
      // Without knowing what it names now, it is put back as it was found.
      {"named nothing, then no answer", 404, "{}", 500, R"({"message":"busy"})",
       "DELETE /v1.20/images/reg/u/app:v1 noprune=1"},
      {"named an image, then no answer", 200, R"({"Id":"sha256:old"})", 500,
       R"({"message":"busy"})", "POST /v1.20/images/sha256:old/tag repo=reg%2Fu%2Fapp&tag=v1"},
  };
  for (const auto& c : cases) {
    Daemon d;
    d.transport->ThenRespond(c.beforeStatus, c.before);
    d.transport->ThenRespond(c.afterStatus, c.after);
    d.transport->ThenRespond(200, "[]");
    auto ctx = Context::Background();
    auto previous = namedDockerImage(ctx, *d.cli, kName);
    ASSERT_FALSE(previous.err) << c.what << ": " << previous.err.Text();
    auto restore = planRegistryNameRestore(ctx, *d.cli, kName, previous.value);
    BufferStream warnings;
    restoreRegistryName(ctx, *d.cli, kName, restore, warnings);

    ASSERT_GE(d.transport->seen.size(), 2u) << c.what;
    EXPECT_EQ(d.transport->seen[0].path, "/v1.20/images/reg/u/app:v1/json") << c.what;
    std::string made;
    if (d.transport->seen.size() > 2) {
      const auto& r = d.transport->seen[2];
      made = r.method + " " + r.path + " " + r.query;
    }
    EXPECT_EQ(made, c.restore) << c.what;
  }
}

TEST(RegistryName, AFailedInspectionStopsThePushAndAFailedGiveBackWarns) {
  Daemon d;
  d.transport->ThenRespond(500, R"({"message":"storage failure"})");
  EXPECT_EQ(namedDockerImage(Context::Background(), *d.cli, kName).err.Text(),
            "Error response from daemon: storage failure");

  d.transport->ThenRespond(409, R"({"message":"conflict"})");
  BufferStream warnings;
  restoreRegistryName(Context::Background(), *d.cli, kName,
                      {RegistryNameRestore::giveBack, "sha256:old"}, warnings);
  EXPECT_THAT(warnings.Take(),
              ::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                      "The tagged docker image name restored failed\\. You could "
                                      "restore it by ` docker tag sha256:old reg/u/app:v1 ` \n"));
  EXPECT_TRUE(d.transport->exhausted());
}

}  // namespace
}  // namespace morva::commands
