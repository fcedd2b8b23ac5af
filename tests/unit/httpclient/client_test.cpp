#include "httpclient/client.h"

#include <gtest/gtest.h>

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
    auto to = [](std::string where, int status) {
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
    std::string out(256, '\0');
    auto n = (*resp)->body->Read(out.data(), out.size());
    (*resp)->body->Close();
    out.resize(n.value);
    return out;
  }

  TestServer srv;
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

  got = Send("POST", "/kept", R"({"a":1})", &status);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(status, 307);
  EXPECT_EQ(recorder->seen.back(), "POST /kept application/json");
}

TEST_F(ClientTest, GivesUpAfterTenRedirects) {
  int status = 0;
  auto got = Send("GET", "/loop", "", &status);
  EXPECT_EQ(got.err.Text(), "Get \"" + srv.Url("/loop") + "\": stopped after 10 redirects");
  EXPECT_EQ(recorder->seen.size(), 11u);
}

}  // namespace
}  // namespace morva::httpclient
