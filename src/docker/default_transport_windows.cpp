#include "docker/default_transport.h"
#include "docker/stream_transport_windows.h"
#include "httpclient/curl_transport.h"

namespace morva::docker {

// The daemon's endpoints on Windows: its named pipe (Docker Desktop's
// usual one), a Unix socket (the default endpoint text names one on every
// system), or TCP through the platform's HTTP transport.
Result<std::shared_ptr<http::Transport>> NewDefaultTransport(const Endpoint& endpoint) {
  if (endpoint.proto == "npipe") {
    std::string name = endpoint.addr;
    return std::shared_ptr<http::Transport>(
        std::make_shared<StreamTransport>([name] { return DialNamedPipe(name); }));
  }
  if (endpoint.proto == "unix") {
    std::string path = endpoint.addr;
    return std::shared_ptr<http::Transport>(
        std::make_shared<StreamTransport>([path] { return DialUnixSocket(path); }));
  }
  if (endpoint.proto == "tcp") {
    return std::shared_ptr<http::Transport>(httpclient::DefaultTransport());
  }
  return NewError("protocol " + endpoint.proto + " is not available on this system");
}

}  // namespace morva::docker
