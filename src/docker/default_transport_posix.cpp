/*
 * Picks the HTTP transport by the endpoint's protocol: a new curl transport bound to the socket
 * path for "unix", the one DefaultTransport returns for "tcp", and an error for the rest, "npipe"
 * included.
 */
#include "docker/default_transport.h"
#include "httpclient/curl_transport.h"

namespace morva::docker {

Result<std::shared_ptr<http::Transport>> NewDefaultTransport(const Endpoint& endpoint) {
  if (endpoint.proto == "unix") {
    httpclient::TransportOptions options;
    options.unixSocketPath = endpoint.addr;
    return std::shared_ptr<http::Transport>(std::make_shared<httpclient::CurlTransport>(options));
  }
  if (endpoint.proto == "tcp") {
    return std::shared_ptr<http::Transport>(httpclient::DefaultTransport());
  }
  return NewError("protocol " + endpoint.proto + " is not available on this system");
}

}  // namespace morva::docker
