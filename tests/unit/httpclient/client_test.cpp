/*
 * Checks how Client follows redirects: which requests it sends, when it stops, and which headers
 * survive a hop. The fixture runs real requests over libcurl against a local server, with
 * RecordingTransport between Client and CurlTransport to note what passes. The later tests replace
 * the network with RedirectingTransport, which answers from a map of URL to Location, so https and
 * foreign hosts can be tried without connections. In both set-ups the seen list shows the requests
 * as they reached the transport under Client.
 */
#include "httpclient/client.h"

#include <gtest/gtest.h>

#include <map>

#include "base/io.h"
#include "http/bytes_reader.h"
#include "httpclient/curl_transport.h"
#include "unit/httpclient/test_server.h"

namespace morva::httpclient {
namespace {

using morva::testing::TestServer;

// Stands where a signing transport would: notes every request it passes on.
class RecordingTransport final : public http::Transport {
 public:
  explicit RecordingTransport(http::Transport& next) : next_(next) {}
  Result<http::ResponsePtr> RoundTrip(http::Request& req) override {
    // Noted before passing on, so a request that then fails is listed too; a missing Content-Type
    // leaves a trailing space, as in "GET /target ".
    seen.push_back(req.method + " " + req.url.path + " " + req.header.Get("Content-Type"));
    return next_.RoundTrip(req);
  }
  http::Transport* NestedObject() override { return &next_; }
  std::vector<std::string> seen;

 private:
  http::Transport& next_;
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto to = [](const std::string& where, int status) {
      // Captured by value, because the handler is called after SetUp has returned.
      return [where, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", where);
      };
    };
    auto ok = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("reached " + req.method + " " + req.path, "text/plain");
    };
    srv.server.Post("/moved", to("/target", 302));
    srv.server.Post("/kept", to("target", 307));
    srv.server.Get("/kept", to("/target", 307));
    srv.server.Get("/loop", to("/loop", 302));
    srv.server.Get("/target", ok);
    srv.server.Post("/target", ok);
    recorder = std::make_shared<RecordingTransport>(curl);
  }

  Result<std::string> Send(const std::string& method, const std::string& path,
                           const std::string& body, int* status) {
    http::Request req;
    req.method = method;
    req.url = *http::Url::Parse(srv.Url(path));
    req.header.Set("Content-Type", "application/json");
    if (!body.empty()) req.body = std::make_unique<http::Reader>(body);
    req.contentLength = static_cast<int64_t>(body.size());
    auto resp = Client(recorder).Do(req);
    if (resp.err) return resp.err;
    *status = (*resp)->statusCode;
    // One read of at most 256 bytes is enough for the short answers here; the string is then cut
    // to what arrived.
    std::string out(256, '\0');
    auto n = (*resp)->body->Read(out.data(), out.size());
    EXPECT_FALSE((*resp)->body->Close());
    out.resize(n.value);
    return out;
  }

  TestServer srv;
  // recorder holds a reference to curl, so curl is declared first and destroyed last of the two.
  CurlTransport curl;
  std::shared_ptr<RecordingTransport> recorder;
};

TEST_F(ClientTest, EveryRedirectedRequestPassesThroughTheWholeChain) {
  int status = 0;
  auto got = Send("POST", "/moved", "", &status);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(*got, "reached GET /target");
  // The POST turned into a GET and lost its content type.
  EXPECT_EQ(recorder->seen,
            (std::vector<std::string>{"POST /moved application/json", "GET /target "}));
}

TEST_F(ClientTest, A307KeepsTheMethodUnlessABodyWouldHaveToBeSentAgain) {
  int status = 0;
  auto got = Send("GET", "/kept", "", &status);
  EXPECT_EQ(*got, "reached GET /target");

  // Following this 307 would mean sending the body a second time, so the client hands the 307
  // itself back and /kept stays the last request seen.
  got = Send("POST", "/kept", R"({"a":1})", &status);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(status, 307);
  EXPECT_EQ(recorder->seen.back(), "POST /kept application/json");
}

TEST_F(ClientTest, GivesUpAfterTenRedirects) {
  int status = 0;
  auto got = Send("GET", "/loop", "", &status);
  EXPECT_EQ(got.err.Text(), "Get \"" + srv.Url("/loop") + "\": stopped after 10 redirects");
  // The first request plus ten followed redirects; the eleventh redirect is the one refused.
  EXPECT_EQ(recorder->seen.size(), 11u);
}

// Answers each URL with a redirect to the Location it was given, and 200
// to any other; notes each request with the credentials it carried.
class RedirectingTransport final : public http::Transport {
 public:
  explicit RedirectingTransport(std::map<std::string, std::string> locations)
      : locations_(std::move(locations)) {}
  Result<http::ResponsePtr> RoundTrip(http::Request& req) override {
    std::string url = req.url.String();
    seen.push_back(url + " " + req.header.Get("Authorization") + req.header.Get("Cookie"));
    auto resp = std::make_unique<http::Response>();
    resp->statusCode = locations_.count(url) ? 302 : 200;
    if (locations_.count(url)) resp->header.Set("Location", locations_[url]);
    resp->body = std::make_unique<http::Reader>("");
    resp->contentLength = 0;
    return resp;
  }
  std::vector<std::string> seen;

 private:
  std::map<std::string, std::string> locations_;
};

Result<http::ResponsePtr> Get(RedirectingTransport& t, const std::string& url) {
  http::Request req;
  req.url = *http::Url::Parse(url);
  req.header.Set("Authorization", "Kelvo ak:sig");
  req.header.Set("Cookie", ";c=1");
  // The transport lives in the calling test, so the shared_ptr gets a deleter that does nothing.
  return Client(std::shared_ptr<http::Transport>(&t, [](http::Transport*) {})).Do(req);
}

TEST(ClientRedirects, NeverFromHttpsToHttp) {
  struct Case {
    std::string from, to, err;
  } cases[] = {
      {"https://a/x", "http://a/y",
       R"(Get "https://a/x": refusing the redirect from https to http://a/y)"},
      {"https://a/x", "//b/y", ""},  // the scheme of the answering URL
      {"https://a/x", "https://a/y", ""},
      {"http://a/x", "https://a/y", ""},
      {"http://a/x", "http://a/y", ""},
  };
  for (const auto& c : cases) {
    RedirectingTransport t(std::map<std::string, std::string>{{c.from, c.to}});
    auto resp = Get(t, c.from);
    EXPECT_EQ(resp.err.Text(), c.err) << c.from << " to " << c.to;
    EXPECT_EQ(t.seen.size(), c.err.empty() ? 2u : 1u) << "the refused URL is not asked";
  }
}

TEST(ClientRedirects, CredentialsStayWithTheirHost) {
  struct Case {
    std::string to;
    bool keeps;
  } cases[] = {
      {"https://a/y", true},  {"https://A:443/y", true},   {"https://a:8443/y", false},
      {"https://b/y", false}, {"https://a.evil/y", false},
  };
  // The host is compared without regard to case and with the default port filled in, so A:443
  // matches a under https, while port 8443 on the same name counts as another host.
  for (const auto& c : cases) {
    RedirectingTransport t(std::map<std::string, std::string>{{"https://a/x", c.to}});
    ASSERT_FALSE(Get(t, "https://a/x").err);
    ASSERT_EQ(t.seen.size(), 2u);
    EXPECT_EQ(t.seen[1], c.to + (c.keeps ? " Kelvo ak:sig;c=1" : " ")) << c.to;
  }

  // Once dropped, the credentials do not come back on a later hop home.
  RedirectingTransport t({{"https://a/x", "https://b/y"}, {"https://b/y", "https://a/z"}});
  // Three requests are sent, to a, b and a again; the last must still lack both headers though its
  // host matches the first.
  ASSERT_FALSE(Get(t, "https://a/x").err);
  EXPECT_EQ(t.seen.back(), "https://a/z ");
}

}  // namespace
}  // namespace morva::httpclient
