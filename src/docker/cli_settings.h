// Where and how the Docker CLI of this user reaches its daemon, read as
// the CLI reads it, so that a command here talks to the daemon whose
// images `docker images` shows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "docker/api_version.h"

namespace morva::docker {

// A variable's value, empty when unset.
using EnvLookup = std::function<std::string(const std::string&)>;

// The daemon's address: DOCKER_HOST when set and not empty; otherwise the
// Docker endpoint of the current context, which DOCKER_CONTEXT names, else
// "currentContext" in config.json under DOCKER_CONFIG (default: the
// ".docker" folder of the home folder); defaultHost for the context
// "default" or none. A context this client cannot use (one reached over
// ssh, one with TLS material, one that does not exist) fails with a line
// that names it.
Result<std::string> DaemonHost(const EnvLookup& env, std::string_view defaultHost);

// The Docker endpoint of a context, from its meta.json.
struct ContextEndpoint {
  std::string host;  // empty: the default
  bool skipTLSVerify = false;
};
Result<ContextEndpoint> ParseContextMeta(std::string_view text);

// The current context config.json names; empty for none.
Result<std::string> ParseCurrentContext(std::string_view text);

// The version DOCKER_API_VERSION fixes for every request ("1.41" or
// "v1.41", blanks around it ignored); none when it is unset or blank.
Result<std::optional<APIVersion>> PinnedAPIVersion(const EnvLookup& env);

}  // namespace morva::docker
