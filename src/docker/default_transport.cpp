/*
 * Provides no transport: whatever the protocol, the answer is an error naming it.
 */
#include "docker/default_transport.h"

namespace morva::docker {

Result<std::shared_ptr<http::Transport>> NewDefaultTransport(const Endpoint& endpoint) {
  return NewError("no HTTP transport for \"" + endpoint.proto + "\" endpoints");
}

}  // namespace morva::docker
