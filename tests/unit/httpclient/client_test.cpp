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

// A body that is not in memory as a whole, as a stream would be.
class OnceBody final : public http::Body {
 public:
  explicit OnceBody(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(char* buf, size_t n) override { return data_.Read(buf, n); }
  Error Close() override { return {}; }

 private:
  http::Reader data_;
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto to = [](const std::string& where, int status) {
      return [where, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", where);
      };
    };
    auto ok = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("reached " + req.method + " " + req.path + " " + req.body, "text/plain");
    };
    srv.server.Post("/moved", to("/target", 302));
    srv.server.Post("/kept", to("again", 307));
    srv.server.Post("/again", to(srv.Url("/target"), 308));
    srv.server.Get("/kept", to("/target", 307));
    srv.server.Get("/loop", to("/loop", 302));
    srv.server.Get("/target", ok);
    srv.server.Post("/target", ok);
    recorder = std::make_shared<RecordingTransport>(curl);
  }

  // A body in memory, or with inMemory false one that can be read once.
  Result<std::string> Send(const std::string& method, const std::string& path,
                           const std::string& body, int* status, bool inMemory = true) {
    http::Request req;
    req.method = method;
    req.url = *http::Url::Parse(srv.Url(path));
    req.header.Set("Content-Type", "application/json");
    if (!body.empty() && inMemory) req.body = std::make_unique<http::Reader>(body);
    if (!body.empty() && !inMemory) req.body = std::make_unique<OnceBody>(body);
    req.contentLength = static_cast<int64_t>(body.size());
    auto resp = Client(recorder).Do(req);
    if (resp.err) return resp.err;
    *status = (*resp)->statusCode;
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
  EXPECT_EQ(*got, "reached GET /target ");
  // The POST turned into a GET and lost its content type.
  EXPECT_EQ(recorder->seen,
            (std::vector<std::string>{"POST /moved application/json", "GET /target "}));
}

TEST_F(ClientTest, A307Or308SendsTheSameMethodAndBodyAgain) {
  int status = 0;
  auto got = Send("GET", "/kept", "", &status);
  EXPECT_EQ(*got, "reached GET /target ");

  // A 307 and then a 308: each hop sends the whole body, from its start.
  recorder->seen.clear();
  got = Send("POST", "/kept", R"({"a":1})", &status);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(*got, R"(reached POST /target {"a":1})");
  EXPECT_EQ(recorder->seen,
            (std::vector<std::string>{"POST /kept application/json", "POST /again application/json",
                                      "POST /target application/json"}));

  // A body that cannot be read again leaves the answer to its caller.
  recorder->seen.clear();
  got = Send("POST", "/kept", R"({"a":1})", &status, false);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(status, 307);
  EXPECT_EQ(recorder->seen, std::vector<std::string>{"POST /kept application/json"});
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

// Where a request signed for one origin may go again, and what goes
// along: one error for a redirect refused, nothing sent to its target.
TEST(ClientRedirects, OnlyToTheSameOriginOrItsHostOverTls) {
  const std::string kept = " Kelvo ak:sig;c=1";
  const std::string other = "refusing the redirect to another origin, ";
  struct Case {
    std::string from, to;
    std::string sent;     // the request sent to `to`, when it is followed
    std::string refused;  // why not, after the request's own text
  } cases[] = {
      {"https://a/x", "https://a/y", "https://a/y" + kept, ""},
      {"https://a/x", "/y", "https://a/y" + kept, ""},
      {"https://a/x", "//a/y", "https://a/y" + kept, ""},
      // A Location is resolved without its dot segments.
      {"https://a/v1/x", "../y", "https://a/y" + kept, ""},
      {"https://a/v1/x", "./a/./b/../c/.?q=./..", "https://a/v1/a/c/?q=./.." + kept, ""},
      {"https://a/v1/x", "https://a/v1/..", "https://a/" + kept, ""},
      {"https://a/x", "/../../y//z", "https://a/y//z" + kept, ""},
      // One origin, however its host and port are written.
      {"https://a/x", "https://A:443/y", "https://A:443/y" + kept, ""},
      {"http://a:80/x", "http://a:080/y", "http://a:080/y" + kept, ""},
      {"http://[::1]/x", "http://[::1]:80/y", "http://[::1]:80/y" + kept, ""},
      // The upgrade of a plain request: re-signed, but nothing else goes along.
      {"http://a/x", "https://a/y", "https://a/y ", ""},
      {"http://a:3214/x", "https://A:8443/y", "https://A:8443/y ", ""},
      {"https://a/x", "http://a/y", "", "refusing the redirect from https to http://a/y"},
      {"https://a/x", "//b/y", "", other + "https://b"},
      {"https://a/x", "https://a:8443/y", "", other + "https://a:8443"},
      {"https://a/x", "https://a.evil/y", "", other + "https://a.evil"},
      {"http://a/x", "http://a:8080/y", "", other + "http://a:8080"},
      {"http://a/x", "https://b/y", "", other + "https://b"},
      {"http://127.0.0.1:3214/x", "http://localhost:3214/y", "", other + "http://localhost:3214"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " to " + c.to);
    RedirectingTransport t(std::map<std::string, std::string>{{c.from, c.to}});
    auto resp = Get(t, c.from);
    if (!c.refused.empty()) {
      EXPECT_EQ(resp.err.Text(), "Get \"" + c.from + "\": " + c.refused);
      EXPECT_EQ(t.seen.size(), 1u) << "the refused URL is not asked";
      continue;
    }
    EXPECT_FALSE(resp.err) << resp.err.Text();
    ASSERT_EQ(t.seen.size(), 2u);
    EXPECT_EQ(t.seen[1], c.sent);
  }

  // Once dropped, the credentials do not come back on a later hop.
  RedirectingTransport t({{"http://a/x", "https://a/y"}, {"https://a/y", "https://a/z"}});
  ASSERT_FALSE(Get(t, "http://a/x").err);
  EXPECT_EQ(t.seen.back(), "https://a/z ");
}

}  // namespace
}  // namespace morva::httpclient
