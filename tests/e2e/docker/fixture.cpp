#include "e2e/docker/fixture.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "credentials/store.h"

namespace morva::e2e {

DockerEnv DockerEnv::FromEnvironment() {
  auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  return {get("MORVA_E2E_DOCKER_HOST"), get("MORVA_E2E_REGISTRY"), get("MORVA_E2E_REGISTRY_TOKEN")};
}

void ImageCommandTest::StartController(const std::string& registry,
                                       const std::string& registryToken,
                                       const std::vector<std::string>& extraArgs) {
  testing::LocalControllerOptions options;
  options.registry = registry;
  options.registryToken = registryToken;
  options.extraArgs = extraArgs;
  StartController(options);
}

void ImageCommandTest::StartController(const testing::LocalControllerOptions& options) {
  auto port = zarn_.Start(options);
  ASSERT_FALSE(port.err) << port.err.Text();
  home_ = zarn_.dir() + "/home";
  std::filesystem::create_directories(home_);
  // The store finds the folder through HOME, in this process as in the tool.
  setenv("HOME", home_.c_str(), 1);
  unsetenv("LOCALAPPDATA");
  unsetenv("APPDATA");
  ASSERT_FALSE(credentials::SaveDigestAuth(testing::kAlice.accessKey, testing::kAlice.secretKey,
                                           "morvactl"));
}

void ImageCommandTest::TearDown() {
  Error stopped = zarn_.Stop();
  EXPECT_FALSE(stopped) << stopped.Text();
}

std::vector<std::string> ImageCommandTest::Environment(const std::string& dockerHost) const {
  std::vector<std::string> env = {"HOME=" + home_, "LANG=C.UTF-8",
                                  "PATH=/usr/local/bin:/usr/bin:/bin"};
  if (!dockerHost.empty()) env.push_back("DOCKER_HOST=" + dockerHost);
  env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
  return env;
}

std::vector<std::string> ImageCommandTest::Argv(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"morvactl", "--hosts_config", zarn_.HostsConfigFile()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::unique_ptr<Spawned> ImageCommandTest::Start(const std::vector<std::string>& args,
                                                 const std::string& dockerHost) {
  return std::make_unique<Spawned>(MORVA_E2E_BINARY, Argv(args), Environment(dockerHost));
}

RunResult ImageCommandTest::Run(const std::vector<std::string>& args, const std::string& dockerHost,
                                std::chrono::seconds timeout) {
  Spawned run(MORVA_E2E_BINARY, Argv(args), Environment(dockerHost));
  RunResult result;
  result.status = run.Wait(timeout);
  result.out = run.out();
  result.err = run.err();
  result.peakKiB = run.peakKiB();
  return result;
}

std::string ImageCommandTest::FullName(const std::string& registry,
                                       const std::string& nameTag) const {
  // The controller's namespace of an account: its access key in lower case.
  std::string ns;
  for (char c : testing::kAlice.accessKey) ns += static_cast<char>(std::tolower(c));
  return registry + "/" + ns + "/" + nameTag;
}

}  // namespace morva::e2e
