#include "httpclient/curl_transport.h"

#include <charconv>

#include "httpclient/curl_library.h"
#include "httpclient/transfer.h"

namespace morva::httpclient {
namespace {

class TransferBody final : public http::Body {
 public:
  explicit TransferBody(std::unique_ptr<Transfer> t) : t_(std::move(t)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (!t_) return Result<size_t>(0, NewError("http: read on closed response body"));
    return t_->Read(buf, n);
  }
  Error Close() override {
    t_.reset();
    return {};
  }

 private:
  std::unique_ptr<Transfer> t_;
};

int64_t ContentLength(const http::Response& resp, const std::string& method) {
  if (resp.statusCode / 100 == 1 || resp.statusCode == 204 || resp.statusCode == 304) return 0;
  if (resp.header.Get("Transfer-Encoding").find("chunked") != std::string::npos) {
    return http::kUnknownLength;
  }
  std::string text = resp.header.Get("Content-Length");
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0) {
    return method == "HEAD" ? 0 : http::kUnknownLength;
  }
  return n;
}

}  // namespace

CurlTransport::CurlTransport(TransportOptions options)
    : options_(std::move(options)), pool_(std::make_shared<Pool>()) {}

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
  auto t = std::make_unique<Transfer>(**api, pool_, *conn);
  if (Error err = t->Begin(req, TransferOptions{options_.unixSocketPath})) return err;

  auto resp = std::make_unique<http::Response>();
  resp->statusCode = t->status();
  resp->header = std::move(t->header());
  resp->contentLength = ContentLength(*resp, req.method);
  resp->body = std::make_unique<TransferBody>(std::move(t));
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
