/*
 * Splits a daemon address at "://" into protocol, address and, for tcp, a base path. Failures name
 * the whole host text.
 */
#include "docker/endpoint.h"

namespace morva::docker {
namespace {

Error hostError(std::string_view host, std::string_view why) {
  return NewError(std::string(why) + " in docker host `" + std::string(host) + "`");
}

}  // namespace

Result<Endpoint> ParseHost(std::string_view host) {
  size_t sep = host.find("://");
  if (sep == std::string_view::npos) return hostError(host, "no protocol");
  Endpoint ep;
  ep.proto = std::string(host.substr(0, sep));
  std::string_view rest = host.substr(sep + 3);
  if (ep.proto == "unix" || ep.proto == "npipe") {
    ep.addr = std::string(rest);
  } else if (ep.proto == "tcp") {
    size_t slash = rest.find('/');
    ep.addr = std::string(rest.substr(0, slash));
    if (slash != std::string_view::npos) ep.basePath = std::string(rest.substr(slash));
    while (!ep.basePath.empty() && ep.basePath.back() == '/') ep.basePath.pop_back();
  } else {
    return hostError(host, "unsupported protocol " + ep.proto);
  }
  if (ep.addr.empty()) return hostError(host, "no address");
  return ep;
}

}  // namespace morva::docker
