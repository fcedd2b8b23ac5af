// A controller's redirect, whatever its Location says: the client either
// fails with an error that names the request, or sends the request once
// more, to the origin it was signed for or over TLS to the same host, with
// a path free of dot segments, and with the same method and body when the
// status keeps them.
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/bytes_reader.h"
#include "httpclient/client.h"
#include "support.h"

namespace morva::fuzz {
namespace {

constexpr int kStatuses[] = {301, 302, 303, 307, 308};
const char* const kBases[] = {"http://h:3214/v1/vexas/demo", "https://Host.example/v1/a/b?q=1",
                              "http://[::1]/v1/"};
const char kBody[] = R"({"name":"demo"})";

struct Sent {
  std::string method;
  http::Url url;
  std::string body;
};

// Answers the first request with the redirect, any other with 200; notes
// each request and its body.
class Redirecting final : public http::Transport {
 public:
  Redirecting(int status, std::string location) : status_(status), location_(std::move(location)) {}

  Result<http::ResponsePtr> RoundTrip(http::Request& req) override {
    Sent s{req.method, req.url, ""};
    if (req.body) {
      char buf[64];
      for (Result<size_t> n = req.body->Read(buf, sizeof buf); n.value > 0 || !n.err;
           n = req.body->Read(buf, sizeof buf)) {
        s.body.append(buf, n.value);
      }
    }
    sent.push_back(std::move(s));
    auto resp = std::make_unique<http::Response>();
    resp->statusCode = sent.size() == 1 ? status_ : 200;
    if (sent.size() == 1) resp->header.Set("Location", location_);
    resp->body = std::make_unique<http::Reader>("");
    resp->contentLength = 0;
    return resp;
  }

  std::vector<Sent> sent;

 private:
  int status_;
  std::string location_;
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The port a URL reaches, as a number.
long portOf(const http::Url& url) {
  const std::string port = http::SplitHostPort(url.host).second;
  if (port.empty()) return url.scheme == "https" ? 443 : 80;
  return port.size() > 6 ? -1 : std::stol(port);
}

bool hasDotSegment(std::string_view path) {
  for (size_t at = path.find('/'); at != std::string_view::npos;) {
    size_t next = path.find('/', at + 1);
    std::string_view segment =
        path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    if (segment == "." || segment == "..") return true;
    at = next;
  }
  return false;
}

void check(const Sent& first, const Sent& again, int status) {
  const std::string from = lower(http::SplitHostPort(first.url.host).first);
  const std::string to = lower(http::SplitHostPort(again.url.host).first);
  Expect(from == to, "only to the same host", again.url.String());
  const bool sameOrigin =
      first.url.scheme == again.url.scheme && portOf(first.url) == portOf(again.url);
  const bool upgrade = first.url.scheme == "http" && again.url.scheme == "https";
  Expect(sameOrigin || upgrade, "only within the origin, or over TLS", again.url.String());
  Expect(!hasDotSegment(again.url.EscapedPath()), "no dot segments", again.url.String());
  if (status == 307 || status == 308) {
    Expect(again.method == first.method && again.body == first.body,
           "the same method and body again", again.method + " " + again.body);
  } else {
    Expect(again.method == "GET" && again.body.empty(), "a GET without a body", again.method);
  }
}

// Sends a POST with a body to one of the bases and answers it with the
// input's redirect.
void redirectOnce(Input in) {
  const uint8_t choice = in.Byte();
  const int status = kStatuses[choice % 5];
  const char* base = kBases[(choice / 5) % 3];
  auto transport = std::make_shared<Redirecting>(status, std::string(in.Rest()));

  http::Request req;
  req.method = "POST";
  req.url = *http::Url::Parse(base);
  req.header.Set("Content-Type", "application/json");
  req.body = std::make_unique<http::Reader>(kBody);
  req.contentLength = static_cast<int64_t>(sizeof kBody - 1);
  auto resp = httpclient::Client(transport).Do(req);

  const std::vector<Sent>& sent = transport->sent;
  Expect(!sent.empty() && sent.size() <= 2, "one request, or one more after the redirect");
  if (resp.err) {
    Expect(sent.size() == 1, "a refused redirect sends nothing more", resp.err.Text());
    Expect(resp.err.Text().starts_with("Post \"" + std::string(base) + "\": "),
           "a refusal names the request", resp.err.Text());
    return;
  }
  // An empty Location is no redirect to follow: the answer is the caller's.
  if (sent.size() == 1) {
    Expect(in.Rest().empty() && (*resp)->statusCode == status, "only an empty Location stays");
    return;
  }
  check(sent[0], sent[1], status);
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  morva::fuzz::redirectOnce(morva::fuzz::Input(data, size));
  return 0;
}
