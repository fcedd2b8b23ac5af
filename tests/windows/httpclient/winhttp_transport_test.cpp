// The WinHTTP transport against a scripted server on loopback: what goes
// out on the wire, the framings of the answer, redirects left to the
// client (which sends a 307's body again through it), and cancellation
// from another thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/io.h"
#include "canned_answer_server.h"
#include "http/bytes_reader.h"
#include "http/message.h"
#include "httpclient/client.h"
#include "httpclient/curl_transport.h"
#include "httpclient/proxy.h"

namespace morva::httpclient {
namespace {

http::Request request(const std::string& method, const std::string& url) {
  http::Request req;
  req.method = method;
  auto parsed = http::Url::Parse(url);
  EXPECT_FALSE(parsed.err) << parsed.err.Text();
  req.url = parsed.value;
  return req;
}

// Reads the whole body; the error is the one that ended it.
std::pair<std::string, Error> readAll(http::Body& body) {
  std::string out;
  char buf[7];  // small, so the body arrives in several reads
  for (;;) {
    Result<size_t> n = body.Read(buf, sizeof buf);
    out.append(buf, *n);
    if (n.err) return {out, n.err};
  }
}

TEST(WinHttpTransport, SendsTheRequestAsGivenAndReadsTheAnswer) {
  CannedAnswerServer server(
      "HTTP/1.1 200 OK\r\nX-Reqid: abc\r\nX-Log: a\r\nX-Log: b\r\nContent-Length: 11\r\n\r\n"
      "hello world");
  CurlTransport transport;
  http::Request req = request("POST", server.url("/v1/vexas/a%2Fb?name=x%20y&b=1"));
  req.header.Set("Content-Type", "application/json");
  req.header.Set("Authorization", "Kelvo AK:sig");
  req.body = std::make_unique<http::Reader>("{\"a\":1}");
  req.contentLength = 7;
  auto resp = transport.RoundTrip(req);
  ASSERT_FALSE(resp.err) << resp.err.Text();
  EXPECT_EQ((*resp)->statusCode, 200);
  EXPECT_EQ((*resp)->contentLength, 11);
  EXPECT_EQ((*resp)->header.Get("X-Reqid"), "abc");
  EXPECT_EQ((*resp)->header.Values("X-Log").size(), 2u);
  auto [body, end] = readAll(*(*resp)->body);
  EXPECT_EQ(body, "hello world");
  EXPECT_TRUE(end.Is(ErrEOF)) << end.Text();

  std::string got = server.received();
  EXPECT_EQ(got.rfind("POST /v1/vexas/a%2Fb?name=x%20y&b=1 HTTP/1.1\r\n", 0), 0u) << got;
  EXPECT_NE(got.find("\r\nAuthorization: Kelvo AK:sig\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("\r\nContent-Length: 7\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.substr(got.size() - 7), "{\"a\":1}");
}

// The host and the path go out as the URL writes them, as they are signed:
// a default port written out, a port's leading zeros, letter case and dot
// segments stay.
TEST(WinHttpTransport, SendsTheHostAndPathAsTheUrlWritesThem) {
  struct Case {
    std::string url, line, host;  // "${PORT}": the server's
  } cases[] = {
      {"http://127.0.0.1:0${PORT}/v1/vexas/..", "GET /v1/vexas/.. HTTP/1.1", "127.0.0.1:0${PORT}"},
      {"http://LocalHost:${PORT}/v1/./vexas/../x", "GET /v1/./vexas/../x HTTP/1.1",
       "LocalHost:${PORT}"},
      // Through a proxy, the one way to a port 80 here.
      {"http://far.example:80/v1/vexas/.", "GET http://far.example:80/v1/vexas/. HTTP/1.1",
       "far.example:80"},
  };
  for (const Case& c : cases) {
    CannedAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    auto port = [&](std::string text) {
      size_t at = text.find("${PORT}");
      return at == std::string::npos ? text : text.replace(at, 7, std::to_string(server.port()));
    };
    SCOPED_TRACE(port(c.url));
    TransportOptions options;
    options.proxies = ProxyEnvironment{"127.0.0.1:" + std::to_string(server.port()), "", ""};
    CurlTransport transport(options);
    http::Request req = request("GET", port(c.url));
    auto resp = transport.RoundTrip(req);
    ASSERT_FALSE(resp.err) << resp.err.Text();
    EXPECT_EQ(readAll(*(*resp)->body).first, "ok");
    std::string got = server.received();
    EXPECT_EQ(got.substr(0, got.find("\r\n")), c.line);
    EXPECT_NE(got.find("\r\nHost: " + port(c.host) + "\r\n"), std::string::npos) << got;
  }
}

TEST(WinHttpTransport, FramingsAndRedirects) {
  {
    CannedAnswerServer server(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n");
    CurlTransport transport;
    http::Request req = request("GET", server.url("/chunked"));
    auto resp = transport.RoundTrip(req);
    ASSERT_FALSE(resp.err) << resp.err.Text();
    EXPECT_EQ((*resp)->contentLength, http::kUnknownLength);
    EXPECT_EQ(readAll(*(*resp)->body).first, "abcdefg");
  }
  {
    // The client follows redirects above the chain; the transport hands
    // the answer back as it came.
    CannedAnswerServer server("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n");
    CurlTransport transport;
    http::Request req = request("GET", server.url("/first"));
    auto resp = transport.RoundTrip(req);
    ASSERT_FALSE(resp.err) << resp.err.Text();
    EXPECT_EQ((*resp)->statusCode, 302);
    EXPECT_EQ((*resp)->header.Get("Location"), "/next");
  }
}

// A 307 sends the whole body again on every hop, as the transport drains
// it from a view of the same bytes each time.
TEST(WinHttpTransport, EachHopOfA307SendsTheBodyAgain) {
  CannedAnswerServer server(
      "HTTP/1.1 307 Temporary Redirect\r\nLocation: /v1/vexas\r\nContent-Length: 0\r\n\r\n", false,
      11);
  http::Request req = request("POST", server.url("/v1/vexas"));
  req.header.Set("Content-Type", "application/json");
  req.body = std::make_unique<http::Reader>(R"({"name":"demo"})");
  req.contentLength = 15;
  auto resp = Client(std::make_shared<CurlTransport>()).Do(req);
  EXPECT_EQ(resp.err.Text(),
            "Post \"" + server.url("/v1/vexas") + "\": stopped after 10 redirects");
  std::string got = server.received();
  size_t bodies = 0;
  for (size_t at = got.find("\r\n\r\n{\"name\":\"demo\"}POST "); at != std::string::npos;
       at = got.find("\r\n\r\n{\"name\":\"demo\"}POST ", at + 1)) {
    ++bodies;
  }
  EXPECT_EQ(bodies, 10u) << got;
  EXPECT_EQ(got.substr(got.size() - 15), R"({"name":"demo"})");
}

TEST(WinHttpTransport, CancelAbandonsARequestInFlight) {
  CannedAnswerServer server("", true);
  CurlTransport transport;
  http::Request req = request("GET", server.url("/slow"));
  std::thread canceller([&] {
    Sleep(300);
    transport.CancelRequest(req);
  });
  ULONGLONG start = GetTickCount64();
  auto resp = transport.RoundTrip(req);
  canceller.join();
  ASSERT_TRUE(resp.err);
  EXPECT_LT(GetTickCount64() - start, 5000u);
  EXPECT_NE(resp.err.Text().find("Get \"" + server.url("/slow") + "\""), std::string::npos)
      << resp.err.Text();
}

// A field value that would end its line early is refused before a
// connection is made: the server's one connection is the next request's.
TEST(WinHttpTransport, RefusesAFieldThatWouldEndItsLineEarly) {
  CannedAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  CurlTransport transport;
  http::Request bad = request("POST", server.url("/v1/vexas"));
  bad.header.Set("Authorization", "Kelvo AK\r\nX-Injected: yes:sig");
  bad.body = std::make_unique<http::Reader>("{}");
  bad.contentLength = 2;
  auto refused = transport.RoundTrip(bad);
  EXPECT_EQ(refused.err.Text(), "Post \"" + server.url("/v1/vexas") +
                                    "\": invalid header field value for \"Authorization\"");

  http::Request good = request("GET", server.url("/v1/regions"));
  auto resp = transport.RoundTrip(good);
  ASSERT_FALSE(resp.err) << resp.err.Text();
  EXPECT_EQ(readAll(*(*resp)->body).first, "ok");
  std::string got = server.received();
  EXPECT_EQ(got.rfind("GET /v1/regions HTTP/1.1\r\n", 0), 0u) << got;
}

TEST(WinHttpTransport, ASilentPeerFailsAfterTheStallLimit) {
  CannedAnswerServer server("", true);
  TransportOptions options;
  options.stallTimeout = std::chrono::milliseconds(300);
  CurlTransport transport(options);
  http::Request req = request("GET", server.url("/silent"));
  ULONGLONG start = GetTickCount64();
  auto resp = transport.RoundTrip(req);
  ASSERT_TRUE(resp.err);
  EXPECT_GE(GetTickCount64() - start, 250u);
  EXPECT_LT(GetTickCount64() - start, 10000u) << resp.err.Text();
  EXPECT_EQ(resp.err.Text().rfind("Get \"" + server.url("/silent") + "\": ", 0), 0u)
      << resp.err.Text();
}

TEST(WinHttpTransport, ErrorsNameTheRequest) {
  CurlTransport transport;
  // Port 1 on loopback: nothing listens there.
  http::Request refused = request("GET", "http://127.0.0.1:1/v1/regions");
  auto resp = transport.RoundTrip(refused);
  ASSERT_TRUE(resp.err);
  EXPECT_EQ(resp.err.Text().rfind("Get \"http://127.0.0.1:1/v1/regions\": ", 0), 0u)
      << resp.err.Text();

  http::Request ftp = request("GET", "ftp://127.0.0.1/file");
  resp = transport.RoundTrip(ftp);
  ASSERT_TRUE(resp.err);
  EXPECT_EQ(resp.err.Text(), "unsupported protocol scheme \"ftp\"");
}

}  // namespace
}  // namespace morva::httpclient
