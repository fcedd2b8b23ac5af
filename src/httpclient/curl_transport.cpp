/*
 * Carries out each request as one exchange over libcurl: a connection from the pool is wrapped in
 * a Transfer, which sends the request, waits for the response head and then lives on inside the
 * response's body. The transport and its transfers share ownership of the pool, so a body still
 * being read keeps it alive after the transport is gone. Cancelling looks the request up in that
 * same pool.
 */
#include "httpclient/curl_transport.h"

#include "httpclient/curl_library.h"
#include "httpclient/response_body.h"
#include "httpclient/transfer.h"

namespace morva::httpclient {

CurlTransport::CurlTransport(TransportOptions options)
    : options_(std::move(options)), pool_(std::make_shared<Pool>()) {
  // RoundTrip dereferences both optionals unchecked, so they must be filled here.
  if (!options_.proxies) options_.proxies = ProxyEnvironment::FromEnvironment();
  if (!options_.trust) options_.trust = TrustStore::FromEnvironment();
}

CurlTransport::~CurlTransport() = default;

Result<http::ResponsePtr> CurlTransport::RoundTrip(http::Request& req) {
  const std::string& scheme = req.url.scheme;
  if (options_.unixSocketPath.empty() && scheme != "http" && scheme != "https") {
    return NewError("unsupported protocol scheme \"" + scheme + "\"");
  }
  auto api = LoadCurl();
  if (api.err) return api.err;
  auto conn = pool_->Take(**api);
  if (conn.err) return conn.err;
  // From here t owns conn: its destructor returns it to the pool, also when Begin fails.
  auto t = std::make_unique<Transfer>(**api, pool_, *conn);
  TransferOptions transfer{options_.unixSocketPath, "", *options_.trust, options_.connectTimeout,
                           options_.stallTimeout};
  if (transfer.unixSocketPath.empty()) transfer.proxy = ProxyFor(*options_.proxies, req.url);
  if (Error err = t->Begin(req, transfer)) return err;

  auto resp = std::make_unique<http::Response>();
  resp->statusCode = t->status();
  // Status and header are taken out before t moves into the body below.
  resp->header = std::move(t->header());
  resp->contentLength = ResponseContentLength(*resp, req.method);
  resp->body = std::make_unique<ExchangeBody<Transfer>>(std::move(t));
  return resp;
}

void CurlTransport::CancelRequest(const http::Request& req) {
  pool_->Cancel(&req);
}

void CurlTransport::CloseIdleConnections() {
  pool_->CloseIdle();
}

std::shared_ptr<CurlTransport> DefaultTransport() {
  // Never destroyed: at exit the TLS library may already be shut down, and
  // closing a connection then would use it.
  static const auto* transport = new std::shared_ptr<CurlTransport>(new CurlTransport());
  return *transport;
}

}  // namespace morva::httpclient
