#include <gtest/gtest.h>

#include "apps/host.h"

namespace morva::apps {
namespace {

TEST(VexaOfHostTest, NamesTheVexaOfItsLocalhostName) {
  const struct {
    std::string host;
    std::optional<std::string> vexa;
  } cases[] = {
      {"demo.localhost", "demo"},
      {"demo.localhost:8080", "demo"},
      {"demo.localhost.:8080", "demo"},
      {"demo.LocalHost", "demo"},
      // The vexa's name is as the controller knows it: letter case kept.
      {"My-App_2.localhost", "My-App_2"},
      {"api.v2.localhost", "api.v2"},
      {"9lives.localhost:1", "9lives"},
      {"demo.localhost:65535", "demo"},
      {std::string(63, 'a') + ".localhost", std::string(63, 'a')},
      // Nothing that names no vexa.
      {"", std::nullopt},
      {"localhost", std::nullopt},
      {"localhost:8080", std::nullopt},
      {".localhost", std::nullopt},
      {"127.0.0.1:8080", std::nullopt},
      {"[::1]:8080", std::nullopt},
      {"demo.localhost.evil.com", std::nullopt},
      {"demolocalhost", std::nullopt},
      {"demo.localhost..", std::nullopt},
      {std::string(64, 'a') + ".localhost", std::nullopt},
      // What no vexa may be called, or a host name never holds.
      {"-demo.localhost", std::nullopt},
      {"_demo.localhost", std::nullopt},
      {"a..b.localhost", std::nullopt},
      {"demo..localhost", std::nullopt},
      {"de mo.localhost", std::nullopt},
      {"d%65mo.localhost", std::nullopt},
      {"user@demo.localhost", std::nullopt},
      // Ports: digits only, 1 to 65535.
      {"demo.localhost:", std::nullopt},
      {"demo.localhost:0", std::nullopt},
      {"demo.localhost:65536", std::nullopt},
      {"demo.localhost:080800", std::nullopt},
      {"demo.localhost:+80", std::nullopt},
      {"demo.localhost:80:80", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = VexaOfHost(c.host);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.vexa) << c.host;
  }
}

}  // namespace
}  // namespace morva::apps
