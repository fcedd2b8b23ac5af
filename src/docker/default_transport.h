// The transport a client uses when it is given none: the platform's HTTP
// transport, dialling the endpoint's socket or address.
#pragma once

#include <memory>

#include "base/error.h"
#include "docker/endpoint.h"
#include "http/message.h"

namespace morva::docker {

Result<std::shared_ptr<http::Transport>> NewDefaultTransport(const Endpoint& endpoint);

}  // namespace morva::docker
