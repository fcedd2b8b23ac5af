#include "httpclient/client.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "http/bytes_reader.h"
#include "httpclient/curl_transport.h"
#include "httpclient/response_body.h"

namespace morva::httpclient {
namespace {

constexpr int kMaxRedirects = 10;

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Drops the "." and ".." segments of an escaped path, as a reference is
// resolved (RFC 3986, 5.2.4); a path of the command's own is sent as it is.
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  bool endsInDir = false;
  for (size_t at = path.find('/'); at != std::string_view::npos;) {
    size_t next = path.find('/', at + 1);
    std::string_view segment =
        path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    endsInDir = segment == "." || segment == "..";
    if (segment == ".." && !kept.empty()) kept.pop_back();
    if (!endsInDir) kept.push_back(segment);
    at = next;
  }
  std::string out;
  for (std::string_view segment : kept) out.append("/").append(segment);
  return endsInDir || out.empty() ? out + "/" : out;
}

// Resolves a Location value against the URL it answered.
Result<http::Url> Resolve(const http::Url& base, const std::string& location) {
  std::string target;
  if (location.find("://") != std::string::npos) {
    target = location;
  } else if (location.rfind("//", 0) == 0) {
    target = base.scheme + ":" + location;
  } else if (location.rfind('/', 0) == 0) {
    target = base.scheme + "://" + base.host + location;
  } else {
    std::string dir = base.EscapedPath();
    dir = dir.substr(0, dir.rfind('/') + 1);
    target = base.scheme + "://" + base.host + (dir.empty() ? "/" : dir) + location;
  }
  auto url = http::Url::Parse(target);
  if (url.err) return url;
  std::string path = url->EscapedPath();
  if (path.empty()) return url;
  std::string query = url->rawQuery.empty() ? "" : "?" + url->rawQuery;
  return http::Url::Parse(url->scheme + "://" + url->host + RemoveDotSegments(path) + query);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The scheme, the host name without letter case and the port as a number,
// a default one spelt out: "http://h" and "HTTP://H:080" are one origin.
std::string Origin(const http::Url& url) {
  auto [name, port] = http::SplitHostPort(url.host);
  while (port.size() > 1 && port.front() == '0') port.erase(0, 1);
  if (port.empty()) port = url.scheme == "https" ? "443" : url.scheme == "http" ? "80" : "";
  return url.scheme + "://" + Lower(name) + ":" + port;
}

// A request signed for one origin may go again only to the same origin,
// or to the same host over TLS: who answered the plain request has seen
// its signature already.
bool MayFollow(const http::Url& from, const http::Url& to) {
  if (Origin(from) == Origin(to)) return true;
  return from.scheme == "http" && to.scheme == "https" &&
         Lower(http::SplitHostPort(from.host).first) == Lower(http::SplitHostPort(to.host).first);
}

// What one origin was given to prove who is asking goes to no other. A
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

// A view of a body held in memory, with an offset of its own, so that each
// hop of a redirect sends the same bytes from the first.
class HeldBody final : public http::SeekableCloser {
 public:
  explicit HeldBody(std::shared_ptr<http::SeekableCloser> held)
      : held_(std::move(held)), bytes_(held_->Bytes()) {}
  std::string_view Bytes() const override { return bytes_.substr(off_); }
  Error SeekToBegin() override {
    off_ = 0;
    return {};
  }
  Result<size_t> Read(char* buf, size_t n) override {
    if (n == 0) return size_t{0};
    if (off_ == bytes_.size()) return {0, ErrEOF};
    size_t count = std::min(n, bytes_.size() - off_);
    std::memcpy(buf, bytes_.data() + off_, count);
    off_ += count;
    return count;
  }
  // The held body is closed when its last view goes.
  Error Close() override { return {}; }

 private:
  std::shared_ptr<http::SeekableCloser> held_;
  std::string_view bytes_;
  size_t off_ = 0;
};

// Keeps a body that is in memory for a 307 or 308 that asks for it again,
// and gives the request a view of it; null for any other body.
std::shared_ptr<http::SeekableCloser> HoldBody(http::Request& req) {
  auto* seekable = dynamic_cast<http::SeekableCloser*>(req.body.get());
  if (seekable == nullptr || req.contentLength == 0) return nullptr;
  (void)req.body.release();
  std::shared_ptr<http::SeekableCloser> held(seekable, [](http::SeekableCloser* body) {
    IgnoreError(body->Close());  // in memory: closing only lets it go
    delete body;
  });
  req.body = std::make_unique<HeldBody>(held);
  return held;
}

}  // namespace

Result<http::ResponsePtr> Client::Do(http::Request& req) const {
  http::Transport& t = transport_ ? *transport_ : *DefaultTransport();
  std::shared_ptr<http::SeekableCloser> held = HoldBody(req);
  for (int hop = 0;; ++hop) {
    auto resp = t.RoundTrip(req);
    if (resp.err) return resp.err;
    http::Response& r = **resp;
    std::string location = r.header.Get("Location");
    if (!IsRedirect(r.statusCode) || location.empty()) return resp;
    bool keepsMethod = r.statusCode == 307 || r.statusCode == 308;
    if (keepsMethod && req.contentLength != 0 && !held) return resp;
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
    if (!MayFollow(req.url, *next)) {
      return NewError(op + ": refusing the redirect to another origin, " + next->scheme + "://" +
                      next->host);
    }
    if (Origin(req.url) != Origin(*next)) DropCredentials(req.header);
    req.url = std::move(*next);
    if (keepsMethod) {
      if (held) req.body = std::make_unique<HeldBody>(held);
      continue;
    }
    if (req.method != "GET" && req.method != "HEAD") {
      req.method = "GET";
      req.header.Del("Content-Type");
    }
    req.body.reset();
    req.contentLength = 0;
    held.reset();
  }
}

}  // namespace morva::httpclient
