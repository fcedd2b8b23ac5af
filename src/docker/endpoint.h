// Where the Docker daemon listens, as written in DOCKER_HOST.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace morva::docker {

struct Endpoint {
  std::string proto;     // "unix", "tcp" or "npipe"
  std::string addr;      // socket path, "host:port" or pipe name
  std::string basePath;  // tcp only: a path prefix before the API version
};

// Parses "unix:///var/run/docker.sock", "tcp://127.0.0.1:2375[/base]" or
// "npipe:////./pipe/docker_engine".
Result<Endpoint> ParseHost(std::string_view host);

}  // namespace morva::docker
