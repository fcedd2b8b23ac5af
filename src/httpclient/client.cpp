#include "httpclient/client.h"

#include <cctype>

#include "httpclient/curl_transport.h"
#include "httpclient/response_body.h"

namespace morva::httpclient {
namespace {

constexpr int kMaxRedirects = 10;

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Resolves a Location value against the URL it answered.
Result<http::Url> Resolve(const http::Url& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return http::Url::Parse(location);
  if (location.rfind("//", 0) == 0) return http::Url::Parse(base.scheme + ":" + location);
  std::string origin = base.scheme + "://" + base.host;
  if (location.rfind('/', 0) == 0) return http::Url::Parse(origin + location);
  std::string dir = base.EscapedPath();
  dir = dir.substr(0, dir.rfind('/') + 1);
  if (dir.empty()) dir = "/";
  return http::Url::Parse(origin + dir + location);
}

// Host and port, the port spelt out, as connections are told apart.
std::string Origin(const http::Url& url) {
  std::string host = url.host;
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t colon = host.rfind(':');
  bool hasPort = colon != std::string::npos && host.find(']', colon) == std::string::npos;
  if (!hasPort) host += url.scheme == "https" ? ":443" : ":80";
  return host;
}

// What one host was given to prove who is asking goes to no other host. A
// signing transport further down the chain signs each hop for its own host.
void DropCredentials(http::Header& header) {
  for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) {
    header.Del(name);
  }
}

void Discard(http::Response& resp) {
  // A little is read so that a short answer leaves its connection reusable.
  char buf[2048];
  (void)resp.body->Read(buf, sizeof buf);
  IgnoreError(resp.body->Close());
}

}  // namespace

Result<http::ResponsePtr> Client::Do(http::Request& req) const {
  http::Transport& t = transport_ ? *transport_ : *DefaultTransport();
  for (int hop = 0;; ++hop) {
    auto resp = t.RoundTrip(req);
    if (resp.err) return resp.err;
    http::Response& r = **resp;
    std::string location = r.header.Get("Location");
    if (!IsRedirect(r.statusCode) || location.empty()) return resp;
    bool keepsMethod = r.statusCode == 307 || r.statusCode == 308;
    bool hadBody = req.contentLength != 0;
    if (keepsMethod && hadBody) return resp;
    std::string op = OperationText(req);
    if (hop == kMaxRedirects) {
      Discard(r);
      return NewError(op + ": stopped after 10 redirects");
    }
    auto next = Resolve(req.url, location);
    Discard(r);
    if (next.err) return NewError(op + ": " + next.err.Text());
    if (req.url.scheme == "https" && next->scheme == "http") {
      return NewError(op + ": refusing the redirect from https to " + next->String());
    }
    if (Origin(req.url) != Origin(*next)) DropCredentials(req.header);
    req.url = std::move(*next);
    if (!keepsMethod) {
      if (req.method != "GET" && req.method != "HEAD") {
        req.method = "GET";
        req.header.Del("Content-Type");
      }
      req.body.reset();
      req.contentLength = 0;
    }
  }
}

}  // namespace morva::httpclient
