// The router's reading of what an app sends back: the head of its answer,
// how its body is framed, and a body in chunks.
#include <gtest/gtest.h>

#include "apps/answer.h"
#include "apps/chunks.h"

namespace morva::apps {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Reads a head from bytes arriving `piece` at a time; the bytes past it
// are left in rest.
AnswerReader::State ReadHead(AnswerReader& r, std::string_view bytes, size_t piece,
                             std::string& rest) {
  std::string pending;
  size_t pos = 0;
  while (r.state() == AnswerReader::State::Head && pos < bytes.size()) {
    pending.append(bytes.substr(pos, piece));
    pos += piece;
    pending.erase(0, r.Feed(pending));
  }
  rest = pending + std::string(bytes.substr(std::min(pos, bytes.size())));
  return r.state();
}

TEST(AnswerReaderTest, ReadsTheHeadAndStopsWhereTheBodyStarts) {
  const std::string bytes =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nSet-Cookie: a=1\r\n"
      "Set-Cookie:b=2 \r\nX-Empty:\r\n\r\nbody bytes\r\n\r\n";
  for (size_t piece : {bytes.size(), size_t{7}, size_t{1}}) {
    AnswerReader r(64, 1024);
    std::string rest;
    ASSERT_EQ(ReadHead(r, bytes, piece, rest), AnswerReader::State::Done) << piece;
    EXPECT_EQ(r.head().status, 200);
    EXPECT_EQ(r.head().headers, (Fields{{"Content-Type", "text/plain"},
                                        {"Set-Cookie", "a=1"},
                                        {"Set-Cookie", "b=2"},
                                        {"X-Empty", ""}}));
    EXPECT_EQ(rest, "body bytes\r\n\r\n") << piece;
  }
}

TEST(AnswerReaderTest, RefusesHeadsAnotherReaderCouldTakeOtherwise) {
  const struct {
    std::string name, bytes;
  } cases[] = {
      {"no status", "\r\n\r\n"},
      {"HTTP/2", "HTTP/2 200 OK\r\n\r\n"},
      {"HTTP/1.1 without a blank", "HTTP/1.1200 OK\r\n\r\n"},
      {"two-digit status", "HTTP/1.1 20 OK\r\n\r\n"},
      {"status out of range", "HTTP/1.1 600 Odd\r\n\r\n"},
      {"status glued to the reason", "HTTP/1.1 200OK\r\n\r\n"},
      {"bare LF", "HTTP/1.1 200 OK\nX: 1\n\n"},
      {"bare CR inside a line", "HTTP/1.1 200 OK\r\nX: 1\r2\r\n\r\n"},
      {"a folded line", "HTTP/1.1 200 OK\r\nX: 1\r\n 2\r\n\r\n"},
      {"a blank before the colon", "HTTP/1.1 200 OK\r\nX : 1\r\n\r\n"},
      {"no colon", "HTTP/1.1 200 OK\r\nX\r\n\r\n"},
      {"a control byte in a value", std::string("HTTP/1.1 200 OK\r\nX: a\x01\r\n\r\n")},
      {"a line past its bound", "HTTP/1.1 200 OK\r\nX: " + std::string(64, 'a') + "\r\n\r\n"},
      {"a head past its bound", "HTTP/1.1 200 OK\r\n" + std::string(100 * 20, 'x')},
  };
  for (const auto& c : cases) {
    AnswerReader r(64, 1024);
    std::string rest;
    EXPECT_EQ(ReadHead(r, c.bytes, 1, rest), AnswerReader::State::Failed) << c.name;
  }
}

TEST(AnswerReaderTest, ALineWithoutItsEndIsNeverHeldPastItsBound) {
  AnswerReader r(64, 1 << 20);
  std::string endless(10000, 'x');
  EXPECT_EQ(r.Feed("HTTP/1.1 200 OK\r\n"), 17u);
  EXPECT_EQ(r.Feed(endless.substr(0, 63)), 0u);
  EXPECT_EQ(r.state(), AnswerReader::State::Head);
  EXPECT_EQ(r.Feed(endless), 0u);
  EXPECT_EQ(r.state(), AnswerReader::State::Failed);
}

TEST(FramingOfTest, FollowsTheRulesOfAnAnswersLength) {
  using Kind = BodyFraming::Kind;
  const struct {
    std::string name;
    int status;
    std::string method;
    Fields headers;
    bool ok;
    Kind kind = Kind::None;
    uint64_t length = 0;
  } cases[] = {
      {"length", 200, "GET", {{"Content-Length", "12"}}, true, Kind::Length, 12},
      {"the same length twice",
       200,
       "GET",
       {{"content-length", "5"}, {"Content-Length", "5"}},
       true,
       Kind::Length,
       5},
      {"chunks", 200, "GET", {{"Transfer-Encoding", "Chunked"}}, true, Kind::Chunked, 0},
      {"chunks win over a length",
       200,
       "GET",
       {{"Content-Length", "3"}, {"Transfer-Encoding", "chunked"}},
       true,
       Kind::Chunked,
       0},
      {"neither: up to the end", 200, "GET", {}, true, Kind::ToClose, 0},
      {"HEAD has no body", 200, "HEAD", {{"Content-Length", "12"}}, true, Kind::None, 0},
      {"204 has no body", 204, "GET", {{"Transfer-Encoding", "chunked"}}, true, Kind::None, 0},
      {"304 has no body", 304, "GET", {{"Content-Length", "9"}}, true, Kind::None, 0},
      {"lengths that disagree",
       200,
       "GET",
       {{"Content-Length", "5"}, {"Content-Length", "6"}},
       false},
      {"a length that is no number", 200, "GET", {{"Content-Length", "5, 5"}}, false},
      {"a negative length", 200, "GET", {{"Content-Length", "-1"}}, false},
      {"another coding", 200, "GET", {{"Transfer-Encoding", "gzip, chunked"}}, false},
      {"chunked twice",
       200,
       "GET",
       {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}},
       false},
      {"an empty coding list", 200, "GET", {{"Transfer-Encoding", " , "}}, true, Kind::ToClose, 0},
  };
  for (const auto& c : cases) {
    AnswerHead head{c.status, c.headers};
    BodyFraming f;
    ASSERT_EQ(FramingOf(head, c.method, f), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(f.kind, c.kind) << c.name;
    EXPECT_EQ(f.length, c.length) << c.name;
  }
}

// The data of a body in chunks, fed `piece` bytes at a time; the bytes
// after its end are left in rest.
ChunkReader::State Unchunk(std::string_view bytes, size_t piece, std::string& data,
                           std::string& rest) {
  ChunkReader r(32, 64);
  std::string pending;
  size_t pos = 0;
  while (r.state() == ChunkReader::State::Reading) {
    std::string_view got;
    size_t n = r.Feed(pending, got);
    data.append(got);
    pending.erase(0, n);
    if (n > 0 || r.state() != ChunkReader::State::Reading) continue;
    if (pos >= bytes.size()) break;
    pending.append(bytes.substr(pos, piece));
    pos += piece;
  }
  rest = pending + std::string(bytes.substr(std::min(pos, bytes.size())));
  return r.state();
}

TEST(ChunkReaderTest, HandsOnTheDataAndStopsAtTheEnd) {
  const std::string bytes =
      "5\r\nhello\r\n1;ext=\"v\"\r\n,\r\nA \t\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\nnext";
  for (size_t piece : {bytes.size(), size_t{3}, size_t{1}}) {
    std::string data, rest;
    EXPECT_EQ(Unchunk(bytes, piece, data, rest), ChunkReader::State::Done) << piece;
    EXPECT_EQ(data, "hello,0123456789") << piece;
    EXPECT_EQ(rest, "next") << piece;
  }
}

TEST(ChunkReaderTest, RefusesBrokenChunksAndEndlessLines) {
  const struct {
    std::string name, bytes;
  } cases[] = {
      {"no size", "\r\nhello\r\n0\r\n\r\n"},
      {"a size that is no hex", "g\r\n"},
      {"bytes after the size", "5 x\r\nhello\r\n0\r\n\r\n"},
      {"more data than the size", "3\r\nhello\r\n0\r\n\r\n"},
      {"a bare LF", "5\nhello\r\n0\r\n\r\n"},
      {"a size past 60 bits", "1000000000000000\r\n"},
      {"a size line past its bound", std::string(40, '0') + "1\r\n"},
      {"a trailer without a colon", "0\r\nX\r\n\r\n"},
      {"trailers past their bound", "0\r\n" + std::string(10, 'X') + ": " + std::string(60, 'y')},
      {"a control byte in an extension", std::string("1;\x01\r\nx\r\n0\r\n\r\n")},
  };
  for (const auto& c : cases) {
    std::string data, rest;
    EXPECT_EQ(Unchunk(c.bytes, 1, data, rest), ChunkReader::State::Failed) << c.name;
  }
}

}  // namespace
}  // namespace morva::apps
