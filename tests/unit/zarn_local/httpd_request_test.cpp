#include <gtest/gtest.h>

#include "httpd/request.h"

namespace morva::httpd {
namespace {

RequestLimits Limits(size_t maxBody = 1000) {
  RequestLimits l;
  l.maxBody = maxBody;
  l.methods = {"GET", "HEAD", "POST"};
  return l;
}

// Feeds the bytes in pieces of `piece` the way a connection does: what
// the reader leaves comes again with the next piece.
RequestReader::State FeedInPieces(RequestReader& r, std::string_view bytes, size_t piece,
                                  std::string* rest = nullptr) {
  std::string pending;
  for (size_t pos = 0; pos < bytes.size(); pos += piece) {
    pending.append(bytes.substr(pos, piece));
    pending.erase(0, r.Feed(pending));
    if (r.state() == RequestReader::State::Done || r.state() == RequestReader::State::Failed) {
      pending.append(bytes.substr(std::min(bytes.size(), pos + piece)));
      break;
    }
  }
  if (rest) *rest = pending;
  return r.state();
}

TEST(RequestReaderTest, ReadsRequestsWholeOrAByteAtATime) {
  const struct {
    std::string name, bytes;
    std::string method, target, host, body;
    std::vector<std::pair<std::string, std::string>> headers;
  } cases[] = {
      {"plain",
       "GET /v1/regions?a=1 HTTP/1.1\r\nHost: x\r\n\r\n",
       "GET",
       "/v1/regions?a=1",
       "x",
       "",
       {{"Host", "x"}}},
      {"length",
       "POST /v1/vexas HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}",
       "POST",
       "/v1/vexas",
       "x",
       "{}",
       {{"Host", "x"}, {"Content-Length", "2"}}},
      {"chunks with extensions and trailers",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3;name=value\r\n{\"a\r\nB \r\n\":\"0123456\"\r\n0\r\nX-Trailer: 1\r\n\r\n",
       "POST",
       "/",
       "x",
       R"({"a":"0123456")",
       {{"Host", "x"}, {"Transfer-Encoding", "chunked"}}},
      {"blanks around values, a fragment, double spaces, no Host in 1.0",
       "HEAD  /a#frag  HTTP/1.0\r\nX-Reqid: \t id \t\r\nEmpty:\r\nX-Reqid: second\r\n\r\n",
       "HEAD",
       "/a",
       "",
       "",
       {{"X-Reqid", "id"}, {"Empty", ""}, {"X-Reqid", "second"}}},
      {"absolute form: its authority is the host",
       "GET http://h:1/v1/x?q=1 HTTP/1.1\r\nHost: other\r\n\r\n",
       "GET",
       "/v1/x?q=1",
       "h:1",
       "",
       {{"Host", "other"}}},
      {"absolute form without a path",
       "GET HTTPS://h?q HTTP/1.1\r\nHost: h\r\n\r\n",
       "GET",
       "/?q",
       "h",
       "",
       {{"Host", "h"}}},
      {"empty lines before the request line, bytes past ASCII in a value",
       "\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\nX-Name: caf\xc3\xa9\r\n\r\n",
       "GET",
       "/",
       "x",
       "",
       {{"Host", "x"}, {"X-Name", "caf\xc3\xa9"}}},
      {"a later minor version reads as 1.1",
       "GET / HTTP/1.7\r\nHost: x\r\n\r\n",
       "GET",
       "/",
       "x",
       "",
       {{"Host", "x"}}},
  };
  for (const auto& c : cases) {
    for (size_t piece : {c.bytes.size(), size_t{1}, size_t{7}}) {
      RequestReader r(Limits());
      std::string rest;
      ASSERT_EQ(FeedInPieces(r, c.bytes, piece, &rest), RequestReader::State::Done)
          << c.name << " in pieces of " << piece << ": " << r.failure();
      EXPECT_EQ(rest, "") << c.name;
      EXPECT_EQ(r.request().method, c.method) << c.name;
      EXPECT_EQ(r.request().target, c.target) << c.name;
      EXPECT_EQ(r.request().host, c.host) << c.name;
      EXPECT_EQ(r.request().body, c.body) << c.name;
      EXPECT_EQ(r.request().headers, c.headers) << c.name;
    }
  }
}

TEST(RequestReaderTest, LeavesWhatFollowsARequestForTheNext) {
  const std::string two =
      "GET /1 HTTP/1.1\r\nHost: x\r\n\r\nPOST /2 HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx";
  RequestReader r(Limits());
  size_t used = r.Feed(two);
  ASSERT_EQ(r.state(), RequestReader::State::Done);
  EXPECT_EQ(r.request().target, "/1");
  r.Reset();
  EXPECT_EQ(r.Feed(std::string_view(two).substr(used)), two.size() - used);
  ASSERT_EQ(r.state(), RequestReader::State::Done);
  EXPECT_EQ(r.request().target, "/2");
  EXPECT_EQ(r.request().body, "x");
  EXPECT_EQ(r.request().Header("content-length"), "1");
}

// What the RFCs forbid in a request's framing, each with the section that
// says so and the status it gets here. A request read otherwise than a
// proxy or another server in front would read it could carry a second,
// hidden one.
TEST(RequestReaderTest, RefusesWhatIsMalformedOrPastABound) {
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n";
  const std::string post = "POST / HTTP/1.1\r\nHost: x\r\n";
  const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string line8192 = "GET /" + std::string(8192 - 16, 'a') + " HTTP/1.1\r\n";
  std::string manyHeaders = get;
  for (int i = 0; i < 700; ++i)
    manyHeaders += "X-Header-" + std::to_string(i) + ": " + std::string(80, 'v') + "\r\n";
  const struct {
    std::string name, rfc, bytes;
    int status;
  } cases[] = {
      // The request line.
      {"line end without CR", "9112 2.2", "GET / HTTP/1.1\nHost: x\n\n", 400},
      {"bare CR in the request line", "9112 2.2", "GET /\r HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"method not a token", "9110 9.1", "G(T / HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"method not served", "9110 9.1", "BREW / HTTP/1.1\r\nHost: x\r\n\r\n", 501},
      {"lower-case method", "9110 9.1", "get / HTTP/1.1\r\nHost: x\r\n\r\n", 501},
      {"HTTP/2.0", "9110 15.6.6", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505},
      {"HTTP/3", "9110 15.6.6", "GET / HTTP/3\r\nHost: x\r\n\r\n", 505},
      {"HTTP/0.9", "9110 15.6.6", "GET / HTTP/0.9\r\n\r\n", 505},
      {"no version", "9112 2.3", "GET / HTTP/1\r\nHost: x\r\n\r\n", 400},
      {"version in lower case", "9112 2.3", "GET / http/1.1\r\nHost: x\r\n\r\n", 400},
      {"no target", "9112 3", "GET  HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"only a fragment", "9112 3.2", "GET #x HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"target without a slash", "9112 3.2", "GET v1 HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"tab in the target", "9112 3.2", "GET /a\tb HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"NUL in the target", "9112 3.2", std::string("GET /a\0b HTTP/1.1\r\nHost: x\r\n\r\n", 29),
       400},
      {"DEL in the target", "9112 3.2", "GET /a\x7f HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"absolute form without a host", "9112 3.2.2", "GET http:///a HTTP/1.1\r\nHost: x\r\n\r\n",
       400},
      {"absolute form with user info", "9110 4.2.4", "GET http://u@h/a HTTP/1.1\r\nHost: x\r\n\r\n",
       400},
      {"request line of 8193 bytes", "9112 3", "GET /a" + line8192.substr(5), 414},
      // Header lines.
      {"no Host in HTTP/1.1", "9112 3.2", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two Host lines", "9112 3.2", get + "Host: y\r\n\r\n", 400},
      {"two Host lines in HTTP/1.0", "9112 3.2", "GET / HTTP/1.0\r\nHost: x\r\nHost: y\r\n\r\n",
       400},
      {"bare CR in a header line", "9112 2.2", get + "X-A: a\rb\r\n\r\n", 400},
      {"bare CR ending a header line", "9112 2.2", get + "X-A: a\r\r\n\r\n", 400},
      {"NUL in a value", "9110 5.5", get + std::string("X-A: a\0b\r\n\r\n", 11), 400},
      {"escape byte in a value", "9110 5.5", get + "X-A: a\x1b[0m\r\n\r\n", 400},
      {"DEL in a value", "9110 5.5", get + "X-A: a\x7f\r\n\r\n", 400},
      {"no colon", "9112 5", get + "Host x\r\n\r\n", 400},
      {"empty name", "9112 5", get + ": x\r\n\r\n", 400},
      {"blank before the colon", "9112 5.1", get + "X-A : x\r\n\r\n", 400},
      {"non-token byte in a name", "9110 5.1", get + "X\"A: x\r\n\r\n", 400},
      {"byte past ASCII in a name", "9110 5.1", get + "X-\xc3\xa9: x\r\n\r\n", 400},
      {"folded line", "9112 5.2", get + "X-A: a\r\n b\r\n\r\n", 400},
      {"header line of 8193 bytes", "9110 15.5.20",
       get + "X: " + std::string(8188, 'v') + "\r\n\r\n", 431},
      {"head past 64 KiB", "9110 15.5.20", manyHeaders + "\r\n", 431},
      // Framing of the body.
      {"length not a number", "9110 8.6", post + "Content-Length: 2x\r\n\r\n{}", 400},
      {"negative length", "9110 8.6", post + "Content-Length: -1\r\n\r\n", 400},
      {"two lengths", "9110 8.6", post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"stated length past the bound", "9110 15.5.14", post + "Content-Length: 1001\r\n\r\n", 413},
      {"length past 64 bits", "9110 15.5.14",
       post + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
      {"unknown coding before chunked", "9112 6.1",
       post + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"unknown coding on its own line", "9112 6.1",
       post + "Transfer-Encoding: x-custom\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
      {"chunked not last", "9112 6.3", post + "Transfer-Encoding: chunked, gzip\r\n\r\n", 400},
      {"chunked twice", "9112 6.1",
       post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"coding without chunked", "9112 6.3", post + "Transfer-Encoding: gzip\r\n\r\n", 400},
      {"empty coding", "9112 6.3", post + "Transfer-Encoding: \r\n\r\n", 400},
      {"coding in HTTP/1.0", "9112 6.1",
       "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"chunk size not hex", "9112 7.1", chunked + "zz\r\n", 400},
      {"control byte in a chunk extension", "9112 7.1.1", chunked + "1;a=\x01\r\nx\r\n0\r\n\r\n",
       400},
      {"chunk data without its line end", "9112 7.1", chunked + "2\r\n{}XX0\r\n\r\n", 400},
      {"trailer line without a colon", "9112 7.1.2", chunked + "0\r\nX\r\n\r\n", 400},
      {"NUL in a trailer", "9112 7.1.2", chunked + std::string("0\r\nX: \0\r\n\r\n", 11), 400},
      {"one chunk past the bound", "9110 15.5.14", chunked + "3e9\r\n", 413},
      {"chunk size past 64 bits", "9110 15.5.14", chunked + "1000000000000000000000\r\n", 413},
      {"chunks adding up past the bound", "9110 15.5.14",
       chunked + "1f4\r\n" + std::string(500, 'x') + "\r\n1f5\r\n", 413},
  };
  for (const auto& c : cases) {
    for (size_t piece : {c.bytes.size(), size_t{1}}) {
      RequestReader r(Limits());
      EXPECT_EQ(FeedInPieces(r, c.bytes, piece), RequestReader::State::Failed)
          << c.name << " (RFC " << c.rfc << ")";
      EXPECT_EQ(r.failure(), c.status) << c.name << " (RFC " << c.rfc << ")";
      EXPECT_FALSE(r.keepAlive()) << c.name;
    }
  }
  RequestReader exact(Limits());
  EXPECT_EQ(FeedInPieces(exact, line8192 + "Host: x\r\n\r\n", 100), RequestReader::State::Done);
}

// A body sent in chunks without end is refused once it passes the bound,
// and no more of it is kept than the bound.
TEST(RequestReaderTest, StopsAnEndlessChunkedBodyAtTheBound) {
  RequestReader r(Limits(1 << 20));
  std::string piece = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  r.Feed("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
  size_t fed = 0;
  while (fed < (300u << 20)) {
    size_t n = r.Feed(piece);
    fed += n;
    if (n < piece.size()) break;
  }
  EXPECT_EQ(r.state(), RequestReader::State::Failed);
  EXPECT_EQ(r.failure(), 413);
  EXPECT_LT(fed, (1u << 20) + piece.size());
  EXPECT_EQ(r.request().body.size(), 1u << 20);
}

TEST(RequestReaderTest, TellsWhetherTheConnectionStaysAndWhetherToSayContinue) {
  const struct {
    std::string head;
    bool keepAlive, expectsContinue;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true, false},
      {"GET / HTTP/1.0\r\n\r\n", false, false},
      {"GET / HTTP/1.1\r\nHost: x\r\nConnection: Keep-Alive, Close\r\n\r\n", false, false},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
       false, false},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-Continue\r\n\r\n", true,
       true},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n",
       true, true},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nExpect: 100-continue\r\n\r\n", true,
       false},
      {"POST / HTTP/1.0\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n", false, false},
  };
  for (const auto& c : cases) {
    RequestReader r(Limits());
    EXPECT_EQ(r.Feed(c.head), c.head.size()) << c.head;
    EXPECT_NE(r.state(), RequestReader::State::Failed) << c.head;
    EXPECT_EQ(r.keepAlive(), c.keepAlive) << c.head;
    EXPECT_EQ(r.expectsContinue(), c.expectsContinue) << c.head;
  }
}

}  // namespace
}  // namespace morva::httpd
