#include "docker/cli_settings.h"

#include "crypto/sha256.h"
#include "docker/endpoint.h"
#include "json/codec.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace morva::docker {
namespace {

// The Docker CLI's files are small: more than this is no file of its.
constexpr size_t kSettingsFileLimit = 1 << 20;

struct cliConfig {
  std::string currentContext;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("currentContext", &cliConfig::currentContext));
  }
};

struct dockerEndpoint {
  std::string Host;
  bool SkipTLSVerify = false;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("Host", &dockerEndpoint::Host),
                        json::Field("SkipTLSVerify", &dockerEndpoint::SkipTLSVerify));
  }
};

struct contextEndpoints {
  dockerEndpoint docker;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("docker", &contextEndpoints::docker));
  }
};

struct contextMeta {
  contextEndpoints Endpoints;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("Endpoints", &contextMeta::Endpoints));
  }
};

// The context to use and what chose it, for the error lines.
struct chosenContext {
  std::string name;
  std::string chosenBy;
};

std::string configFolder(const EnvLookup& env) {
  std::string dir = env("DOCKER_CONFIG");
  if (!dir.empty()) return dir;
  std::string home = env(platform::HomeVariable());
  if (home.empty()) return "";
  return home + "/.docker";
}

Result<chosenContext> currentContext(const EnvLookup& env, const std::string& folder) {
  std::string named = env("DOCKER_CONTEXT");
  if (!named.empty()) return chosenContext{named, "DOCKER_CONTEXT"};
  if (folder.empty()) return chosenContext{};
  std::string path = folder + "/config.json";
  auto text = platform::ReadRegularFile(path, kSettingsFileLimit);
  if (platform::IsNotExist(text.err)) return chosenContext{};
  if (text.err) return NewError("cannot read the Docker configuration: " + text.err.Text());
  auto name = ParseCurrentContext(text.value);
  if (name.err) {
    return NewError("cannot read the Docker configuration " + path + ": " + name.err.Text());
  }
  return chosenContext{name.value, "the current context of " + path};
}

Error unusable(const chosenContext& context, const std::string& why) {
  return NewError("cannot use the Docker context \"" + context.name + "\" (" + context.chosenBy +
                  "): " + why);
}

// Docker keeps a context's files in folders named by the SHA-256 of its
// name.
Result<std::string> endpointOf(const chosenContext& context, const std::string& folder) {
  auto id = crypto::Sha256Hex(context.name);
  if (id.err) return id.err;
  std::string metaPath = folder + "/contexts/meta/" + id.value + "/meta.json";
  auto text = platform::ReadRegularFile(metaPath, kSettingsFileLimit);
  if (platform::IsNotExist(text.err)) {
    return unusable(context, "context not found: " + text.err.Text());
  }
  if (text.err) return unusable(context, text.err.Text());
  auto endpoint = ParseContextMeta(text.value);
  if (endpoint.err) return unusable(context, metaPath + ": " + endpoint.err.Text());
  const std::string& host = endpoint->host;
  if (host.rfind("ssh://", 0) == 0) {
    return unusable(context, "its daemon " + host +
                                 " is reached over ssh, which this client does not do; set "
                                 "DOCKER_HOST to an address the daemon listens on");
  }
  std::string tls = folder + "/contexts/tls/" + id.value + "/docker";
  if (endpoint->skipTLSVerify || platform::PathExists(tls)) {
    return unusable(
        context, "its daemon " + host + " is reached over TLS, which this client does not set up");
  }
  if (host.empty()) return std::string();
  if (auto parsed = ParseHost(host); parsed.err) return unusable(context, parsed.err.Text());
  return host;
}

}  // namespace

Result<ContextEndpoint> ParseContextMeta(std::string_view text) {
  contextMeta meta;
  if (Error err = json::Unmarshal(text, meta)) return err;
  return ContextEndpoint{meta.Endpoints.docker.Host, meta.Endpoints.docker.SkipTLSVerify};
}

Result<std::string> ParseCurrentContext(std::string_view text) {
  cliConfig config;
  if (Error err = json::Unmarshal(text, config)) return err;
  return config.currentContext;
}

Result<std::string> DaemonHost(const EnvLookup& env, std::string_view defaultHost) {
  std::string host = env("DOCKER_HOST");
  if (!host.empty()) return host;
  std::string folder = configFolder(env);
  auto context = currentContext(env, folder);
  if (context.err) return context.err;
  if (context->name.empty() || context->name == "default") return std::string(defaultHost);
  auto endpoint = endpointOf(*context, folder);
  if (endpoint.err) return endpoint.err;
  if (endpoint->empty()) return std::string(defaultHost);
  return endpoint;
}

Result<std::optional<APIVersion>> PinnedAPIVersion(const EnvLookup& env) {
  std::string value = env("DOCKER_API_VERSION");
  std::string_view text = value;
  // Blanks around it are not part of it, as for the Docker CLI.
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::optional<APIVersion>();
  text = text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
  auto version = ParseAPIVersion(text);
  if (!version) {
    return NewError("DOCKER_API_VERSION: invalid API version (" + std::string(text) +
                    "): must be formatted <major>.<minor>, such as 1.41");
  }
  return version;
}

}  // namespace morva::docker
