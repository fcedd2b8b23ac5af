// zarn-local with --registry-api lists the images the real registry holds,
// asking it with the registry's credentials: an image pushed with
// morvactl is listed, one whose push failed is not, and a wrong token is
// one clear error line.
#include <gmock/gmock.h>
#include <unistd.h>

#include "e2e/docker/real_docker.h"

namespace morva::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class RegistryListing : public RealDocker {
 protected:
  std::vector<std::string> ControllerArgs() override {
    return {"--registry-api", "http://" + env_.registry};
  }
};

TEST_F(RegistryListing, AnImagePushedIsListed) {
  // The registry keeps what earlier runs pushed: a tag of this run's own.
  std::string nameTag = "listed:r" + std::to_string(::getpid());
  RunResult before = Run({"image"}, env_.host);
  ASSERT_EQ(before.status, 0) << before.out << before.err;
  EXPECT_THAT(before.out, Not(HasSubstr(nameTag)));
  Import("e2e/" + nameTag);
  Forget(FullName(env_.registry, nameTag));
  RunResult push = Run({"push", "e2e/" + nameTag}, env_.host);
  ASSERT_EQ(push.status, 0) << push.out << push.err;
  RunResult after = Run({"image"}, env_.host);
  ASSERT_EQ(after.status, 0) << after.out << after.err;
  EXPECT_THAT(after.out, HasSubstr(nameTag)) << after.out;
}

// The tokens send the push to a port nothing listens on; the push token is
// issued all the same, and without the registry's own list the image
// would be listed.
class RegistryListingFailedPush : public RegistryListing {
 protected:
  std::string RegistryForController() override { return "127.0.0.1:1"; }
};

TEST_F(RegistryListingFailedPush, AnImageWhosePushFailedIsNotListed) {
  Import("e2e/unpushed:v1");
  Forget(FullName("127.0.0.1:1", "unpushed:v1"));
  RunResult push = Run({"push", "e2e/unpushed:v1"}, env_.host);
  EXPECT_EQ(push.status, 1) << push.out << push.err;
  RunResult list = Run({"image"}, env_.host);
  ASSERT_EQ(list.status, 0) << list.out << list.err;
  EXPECT_THAT(list.out, Not(HasSubstr("unpushed"))) << list.out;
}

class RegistryListingWrongToken : public RegistryListing {
 protected:
  std::string TokenForController() override { return "not-the-registry-password"; }
};

TEST_F(RegistryListingWrongToken, TheListingSaysTheRegistryRefusedTheCredentials) {
  RunResult list = Run({"image"}, env_.host);
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.out, "");
  EXPECT_THAT(list.err, ::testing::MatchesRegex(std::string(kStampPattern) +
                                                ".*refused the credentials.*--registry-token.*\n"))
      << list.err;
}

}  // namespace
}  // namespace morva::e2e
