// Which proxy a request goes through, from the usual environment
// variables. The choice is made here, not by the HTTP library, so that
// every transport follows the same rule.
#pragma once

#include <string>

#include "http/url.h"

namespace morva::httpclient {

struct ProxyEnvironment {
  std::string httpProxy;   // http_proxy, else HTTP_PROXY
  std::string httpsProxy;  // https_proxy, else HTTPS_PROXY
  std::string noProxy;     // no_proxy, else NO_PROXY

  // The lower-case name wins over the upper-case one, and an empty value
  // counts as unset. HTTP_PROXY is not read when REQUEST_METHOD is set: in
  // a CGI program it would come from a request header of a client.
  static ProxyEnvironment FromEnvironment();
  // The variable for requests of scheme; empty for other schemes.
  const std::string& ForScheme(const std::string& scheme) const;
};

// The proxy URL ("http://[user:password@]host:port") of a request to url,
// or empty to connect directly. Loopback hosts (localhost, 127.0.0.0/8,
// ::1) are never proxied. no_proxy is a comma-separated list of entries,
// each "*" (every host), an IP address or CIDR network, or a domain that
// also covers its subdomains (".domain" and "*.domain" only them), each
// with an optional ":port". A proxy value without a scheme is taken as
// http.
std::string ProxyFor(const ProxyEnvironment& env, const http::Url& url);

// localhost, 127.0.0.0/8 and ::1; host as a URL writes it, port or not.
bool IsLoopbackHost(const std::string& host);

}  // namespace morva::httpclient
