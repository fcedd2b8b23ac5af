// The heads the router passes on: what stays with each connection, what
// it frames itself and what it tells the app.
#include <gtest/gtest.h>

#include "apps/forward.h"

namespace morva::apps {
namespace {

using Kind = BodyFraming::Kind;

httpd::HttpRequest Request(std::vector<std::pair<std::string, std::string>> headers) {
  httpd::HttpRequest r;
  r.method = "POST";
  r.target = "/orders?id=7";
  r.host = "shop.localhost:8080";
  r.headers = std::move(headers);
  return r;
}

TEST(AppRequestHeadTest, KeepsEndToEndFieldsAndFramesTheBodyItself) {
  auto req = Request({{"Host", "shop.localhost:8080"},
                      {"Connection", "keep-alive, X-Hop"},
                      {"X-Hop", "only for the router"},
                      {"Keep-Alive", "timeout=5"},
                      {"Transfer-Encoding", "chunked"},
                      {"TE", "trailers"},
                      {"Upgrade", "websocket"},
                      {"Proxy-Authorization", "Basic eA=="},
                      {"Expect", "100-continue"},
                      {"Accept", "text/plain"},
                      {"X-Forwarded-Host", "spoofed"},
                      {"X-Forwarded-Proto", "https"},
                      {"Cookie", "a=1"},
                      {"Cookie", "b=2"}});
  EXPECT_EQ(AppRequestHead(req, "127.0.0.1", {Kind::Chunked, 0}),
            "POST /orders?id=7 HTTP/1.1\r\n"
            "Host: shop.localhost:8080\r\n"
            "Accept: text/plain\r\n"
            "Cookie: a=1\r\n"
            "Cookie: b=2\r\n"
            "Transfer-Encoding: chunked\r\n"
            "X-Forwarded-For: 127.0.0.1\r\n"
            "X-Forwarded-Host: shop.localhost:8080\r\n"
            "X-Forwarded-Proto: http\r\n"
            "Connection: close\r\n\r\n");
}

TEST(AppRequestHeadTest, AddsTheClientToTheProxiesBeforeIt) {
  auto req = Request({{"Host", "shop.localhost:8080"},
                      {"X-Forwarded-For", "203.0.113.7"},
                      {"Content-Length", "999"},
                      {"X-Forwarded-For", "198.51.100.1, 10.0.0.2"}});
  EXPECT_EQ(AppRequestHead(req, "::1", {Kind::Length, 3}),
            "POST /orders?id=7 HTTP/1.1\r\n"
            "Host: shop.localhost:8080\r\n"
            "Content-Length: 3\r\n"
            "X-Forwarded-For: 203.0.113.7, 198.51.100.1, 10.0.0.2, ::1\r\n"
            "X-Forwarded-Host: shop.localhost:8080\r\n"
            "X-Forwarded-Proto: http\r\n"
            "Connection: close\r\n\r\n");
}

TEST(ClientFramingTest, KeepsALengthElseChunksOrTheConnectionsEnd) {
  const struct {
    BodyFraming fromApp;
    bool http11;
    Kind kind;
  } cases[] = {
      {{Kind::Length, 5}, true, Kind::Length},   {{Kind::Length, 5}, false, Kind::Length},
      {{Kind::Chunked, 0}, true, Kind::Chunked}, {{Kind::Chunked, 0}, false, Kind::ToClose},
      {{Kind::ToClose, 0}, true, Kind::Chunked}, {{Kind::ToClose, 0}, false, Kind::ToClose},
      {{Kind::None, 0}, true, Kind::None},
  };
  for (const auto& c : cases) {
    BodyFraming f = ClientFraming(c.fromApp, c.http11);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.length, c.fromApp.length * (c.kind == Kind::Length));
  }
}

TEST(ClientAnswerHeadTest, PassesTheAppsFieldsInItsOwnFraming) {
  AnswerHead answer{201,
                    {{"Content-Type", "text/plain"},
                     {"Connection", "Keep-Alive, X-Internal"},
                     {"X-Internal", "hop"},
                     {"Keep-Alive", "timeout=99"},
                     {"Transfer-Encoding", "chunked"},
                     {"Proxy-Authenticate", "Basic"},
                     {"Set-Cookie", "a=1"},
                     {"Set-Cookie", "b=2"}}};
  EXPECT_EQ(ClientAnswerHead(answer, {Kind::Chunked, 0}, true),
            "HTTP/1.1 201 Created\r\n"
            "Content-Type: text/plain\r\n"
            "Set-Cookie: a=1\r\n"
            "Set-Cookie: b=2\r\n"
            "Transfer-Encoding: chunked\r\n\r\n");
  EXPECT_EQ(ClientAnswerHead(answer, {Kind::Length, 12}, false),
            "HTTP/1.1 201 Created\r\n"
            "Content-Type: text/plain\r\n"
            "Set-Cookie: a=1\r\n"
            "Set-Cookie: b=2\r\n"
            "Content-Length: 12\r\n"
            "Connection: close\r\n\r\n");
}

TEST(ClientAnswerHeadTest, AnAnswerWithoutBodyKeepsTheLengthItTells) {
  AnswerHead toHead{200, {{"Content-Length", "1234"}, {"ETag", "\"v1\""}}};
  EXPECT_EQ(ClientAnswerHead(toHead, {Kind::None, 0}, true),
            "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 1234\r\n\r\n");
  AnswerHead noContent{204, {{"Content-Length", "0"}}};
  EXPECT_EQ(ClientAnswerHead(noContent, {Kind::None, 0}, true), "HTTP/1.1 204 No Content\r\n\r\n");
}

}  // namespace
}  // namespace morva::apps
