#include "http_request.h"

#include <gtest/gtest.h>

namespace morva::zarnlocal {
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
    std::string method, target, body;
    std::vector<std::pair<std::string, std::string>> headers;
  } cases[] = {
      {"plain",
       "GET /v1/regions?a=1 HTTP/1.1\r\nHost: x\r\n\r\n",
       "GET",
       "/v1/regions?a=1",
       "",
       {{"Host", "x"}}},
      {"length",
       "POST /v1/vexas HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}",
       "POST",
       "/v1/vexas",
       "{}",
       {{"Content-Length", "2"}}},
      {"chunks with extensions and trailers",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3;name=value\r\n{\"a\r\nB \r\n\":\"0123456\"\r\n0\r\nX-Trailer: 1\r\n\r\n",
       "POST",
       "/",
       R"({"a":"0123456")",
       {{"Transfer-Encoding", "chunked"}}},
      {"blanks around values, a fragment, double spaces",
       "HEAD  /a#frag  HTTP/1.0\r\nX-Reqid: \t id \t\r\nEmpty:\r\nX-Reqid: second\r\n\r\n",
       "HEAD",
       "/a",
       "",
       {{"X-Reqid", "id"}, {"Empty", ""}, {"X-Reqid", "second"}}},
  };
  for (const auto& c : cases) {
    for (size_t piece : {c.bytes.size(), size_t{1}, size_t{7}}) {
      RequestReader r(Limits());
      std::string rest;
      ASSERT_EQ(FeedInPieces(r, c.bytes, piece, &rest), RequestReader::State::Done)
          << c.name << " in pieces of " << piece;
      EXPECT_EQ(rest, "") << c.name;
      EXPECT_EQ(r.request().method, c.method) << c.name;
      EXPECT_EQ(r.request().target, c.target) << c.name;
      EXPECT_EQ(r.request().body, c.body) << c.name;
      EXPECT_EQ(r.request().headers, c.headers) << c.name;
    }
  }
}

TEST(RequestReaderTest, LeavesWhatFollowsARequestForTheNext) {
  const std::string two = "GET /1 HTTP/1.1\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 1\r\n\r\nx";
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

TEST(RequestReaderTest, RefusesWhatIsMalformedOrPastABound) {
  const std::string get = "GET / HTTP/1.1\r\n";
  const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string line8192 = "GET /" + std::string(8192 - 16, 'a') + " HTTP/1.1\r\n";
  std::string manyHeaders = get;
  for (int i = 0; i < 700; ++i)
    manyHeaders += "X-Header-" + std::to_string(i) + ": " + std::string(80, 'v') + "\r\n";
  const struct {
    std::string name, bytes;
    int status;
  } cases[] = {
      {"line end without CR", "GET / HTTP/1.1\n\n", 400},
      {"empty line first", "\r\nGET / HTTP/1.1\r\n\r\n", 400},
      {"unserved method", "PUT / HTTP/1.1\r\n\r\n", 400},
      {"lower-case method", "get / HTTP/1.1\r\n\r\n", 400},
      {"other version", "GET / HTTP/2.0\r\n\r\n", 400},
      {"no target", "GET  HTTP/1.1\r\n\r\n", 400},
      {"only a fragment", "GET #x HTTP/1.1\r\n\r\n", 400},
      {"request line of 8193 bytes", "GET /a" + line8192.substr(5), 414},
      {"header line of 8193 bytes", get + "X: " + std::string(8188, 'v') + "\r\n\r\n", 400},
      {"head past 64 KiB", manyHeaders + "\r\n", 431},
      {"no colon", get + "Host x\r\n\r\n", 400},
      {"blank before the colon", get + "Host : x\r\n\r\n", 400},
      {"folded line", get + "X-A: a\r\n b\r\n\r\n", 400},
      {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 2x\r\n\r\n{}", 400},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"stated length past the bound", "POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 413},
      {"length past 64 bits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       413},
      {"unknown coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 400},
      {"chunk size not hex", chunked + "zz\r\n", 400},
      {"chunk data without its line end", chunked + "2\r\n{}XX0\r\n\r\n", 400},
      {"one chunk past the bound", chunked + "3e9\r\n", 413},
      {"chunk size past 64 bits", chunked + "1000000000000000000000\r\n", 413},
      {"chunks adding up past the bound",
       chunked + "1f4\r\n" + std::string(500, 'x') + "\r\n1f5\r\n", 413},
  };
  for (const auto& c : cases) {
    for (size_t piece : {c.bytes.size(), size_t{1}}) {
      RequestReader r(Limits());
      EXPECT_EQ(FeedInPieces(r, c.bytes, piece), RequestReader::State::Failed) << c.name;
      EXPECT_EQ(r.failure(), c.status) << c.name;
      EXPECT_FALSE(r.keepAlive()) << c.name;
    }
  }
  RequestReader exact(Limits());
  EXPECT_EQ(FeedInPieces(exact, line8192 + "\r\n", 100), RequestReader::State::Done);
}

// A body sent in chunks without end is refused once it passes the bound,
// and no more of it is kept than the bound.
TEST(RequestReaderTest, StopsAnEndlessChunkedBodyAtTheBound) {
  RequestReader r(Limits(1 << 20));
  std::string piece = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  r.Feed("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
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
      {"GET / HTTP/1.1\r\n\r\n", true, false},
      {"GET / HTTP/1.0\r\n\r\n", false, false},
      {"GET / HTTP/1.1\r\nConnection: Keep-Alive, Close\r\n\r\n", false, false},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", false, false},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nExpect: 100-Continue\r\n\r\n", true, true},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n", true, true},
      {"POST / HTTP/1.1\r\nContent-Length: 0\r\nExpect: 100-continue\r\n\r\n", true, false},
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
}  // namespace morva::zarnlocal
