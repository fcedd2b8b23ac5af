// The platform's HTTP transport over libcurl: HTTP/1.1 and HTTPS with
// connection reuse, certificate verification (trust_store.h), the proxy
// environment variables (proxy.h) and limits on connecting and on stalled exchanges.
// libcurl is loaded on the first request, not before.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "http/message.h"
#include "httpclient/proxy.h"
#include "httpclient/trust_store.h"

namespace morva::httpclient {

class Pool;

// A connection not made by then fails; so does an exchange that goes this
// long without a byte sent or received, however long it has run before.
inline constexpr std::chrono::milliseconds kConnectTimeout = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kStallTimeout = std::chrono::minutes(5);

struct TransportOptions {
  // When set, every connection goes to this Unix socket; the URL still
  // gives the path and the "Host" header. Such connections are never
  // proxied.
  std::string unixSocketPath;
  // The proxy variables; unset, they are read from the environment when
  // the transport is made.
  std::optional<ProxyEnvironment> proxies;
  // The certificates https connections trust; unset, read from the
  // environment when the transport is made.
  std::optional<TrustStore> trust;
  std::chrono::milliseconds connectTimeout = kConnectTimeout;
  std::chrono::milliseconds stallTimeout = kStallTimeout;
};

class CurlTransport final : public http::Transport, public http::RequestCanceler {
 public:
  explicit CurlTransport(TransportOptions options = {});
  ~CurlTransport() override;

  // Returns once the response head has arrived; the body is read from the
  // network as the caller reads it and must be closed. The request's body
  // is consumed and closed by the transport.
  Result<http::ResponsePtr> RoundTrip(http::Request& req) override;
  // Aborts req while it is being sent or its response body read: the
  // blocked call returns an error. Safe from any thread.
  void CancelRequest(const http::Request& req) override;
  // Closes the kept-alive connections that no request is using.
  void CloseIdleConnections();

 private:
  TransportOptions options_;
  std::shared_ptr<Pool> pool_;
};

// The process-wide transport for TCP endpoints, shared by every client.
std::shared_ptr<CurlTransport> DefaultTransport();

}  // namespace morva::httpclient
