#include "auth/sign.h"

#include <algorithm>
#include <vector>

#include "auth/seekable.h"

namespace morva::auth {
namespace {

constexpr std::string_view kKelvoPrefix = "X-Kelvo-";
constexpr std::string_view kOctetStream = "application/octet-stream";

// An untyped or raw-octet body is sent as it is but not signed: such
// bodies may be large streams that the signer must not hold in memory.
bool incBody(const http::Request& req, const std::string& contentType) {
  return req.contentLength != 0 && req.body != nullptr && !contentType.empty() &&
         contentType != kOctetStream;
}

}  // namespace

void signKelvoHeaderValues(const http::Header& header, crypto::HmacSha1& w) {
  std::vector<std::string> sortByHeaderKey;
  for (const auto& [name, values] : header.entries()) {
    if (name.size() > kKelvoPrefix.size() &&
        name.compare(0, kKelvoPrefix.size(), kKelvoPrefix) == 0) {
      sortByHeaderKey.push_back(name);
    }
  }
  std::sort(sortByHeaderKey.begin(), sortByHeaderKey.end());
  for (const auto& name : sortByHeaderKey) {
    w.Write("\n");
    w.Write(name);
    w.Write(": ");
    w.Write(header.Get(name));
  }
}

Result<std::string> SignRequest(std::string_view secretKey, http::Request& req) {
  crypto::HmacSha1 w(secretKey);
  w.Write(req.method);
  w.Write(" ");
  w.Write(req.url.path);
  if (!req.url.rawQuery.empty()) {
    w.Write("?");
    w.Write(req.url.rawQuery);
  }
  w.Write("\nHost: ");
  w.Write(req.url.host);
  const std::string contentType = req.header.Get("Content-Type");
  if (!contentType.empty()) {
    w.Write("\nContent-Type: ");
    w.Write(contentType);
  }
  signKelvoHeaderValues(req.header, w);
  w.Write("\n\n");
  if (incBody(req, contentType)) {
    auto body = New(req);
    if (body.err) return body.err;
    w.Write((*body)->Bytes());
  }
  return w.Sum();
}

}  // namespace morva::auth
