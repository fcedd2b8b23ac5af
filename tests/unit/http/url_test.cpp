/*
 * Checks the URL code from text to parts and back: parsing, refusal of bad input, writing out, the
 * escapers, and the split of host and port. Url keeps both the decoded path and the path as
 * written; the tests pin down when the written form is sent again and when the decoded path is
 * escaped afresh instead.
 */
#include "http/url.h"

#include <gtest/gtest.h>

namespace morva::http {
namespace {

TEST(UrlTest, ParsesTheParts) {
  // In these rows rawPath is filled when the path holds an escape and stays empty otherwise: /%41b
  // gives path /Ab and rawPath /%41b. That keeps a%2Fb apart from a/b, which decode to the same
  // path.
  const struct {
    std::string text, scheme, host, path, rawPath, rawQuery;
  } cases[] = {
      {"http://127.0.0.1:3214/v1/vexas", "http", "127.0.0.1:3214", "/v1/vexas", "", ""},
      {"HTTPS://api.example.com", "https", "api.example.com", "", "", ""},
      {"http://h/v1/vexas/demo/logs/search?from=&keyword=a+b%26c", "http", "h",
       "/v1/vexas/demo/logs/search", "", "from=&keyword=a+b%26c"},
      // The query stays as written; the fragment is not part of the request.
      {"http://h/p?b=2&a=1#frag", "http", "h", "/p", "", "b=2&a=1"},
      {"http://h/%41b", "http", "h", "/Ab", "/%41b", ""},
      {"http://h/a%2Fb", "http", "h", "/a/b", "/a%2Fb", ""},
      {"http://h/a%20b", "http", "h", "/a b", "/a%20b", ""},
      {"http://[::1]:80/x", "http", "[::1]:80", "/x", "", ""},
      {"http://h:/x?", "http", "h:", "/x", "", ""},
  };
  for (const auto& c : cases) {
    auto u = Url::Parse(c.text);
    ASSERT_FALSE(u.err) << c.text << ": " << u.err.Text();
    EXPECT_EQ(u->scheme, c.scheme) << c.text;
    EXPECT_EQ(u->host, c.host) << c.text;
    EXPECT_EQ(u->path, c.path) << c.text;
    EXPECT_EQ(u->rawPath, c.rawPath) << c.text;
    EXPECT_EQ(u->rawQuery, c.rawQuery) << c.text;
  }
}

TEST(UrlTest, RejectsWhatCannotBeARequestUrl) {
  for (const char* text : {"", "/v1/vexas", "127.0.0.1:3214/v1", "http:/h/x", "http://h/%zz",
                           "http://h/%4", "http://h:80x/", "http://a b/", "http://u:p@h/",
                           "http://[::1/", "http://h/\n", "1http://h/"}) {
    auto u = Url::Parse(text);
    EXPECT_TRUE(u.err) << text;
  }
  EXPECT_EQ(Url::Parse("http://h/%zz").err.Text(),
            "parse \"http://h/%zz\": invalid URL escape \"%zz\"");
}

TEST(UrlTest, WritesTheUrlBack) {
  for (const char* text : {"http://127.0.0.1:3214/v1/vexas?b=2&a=1", "http://h/%41b",
                           "http://h/a%2Fb", "https://h", "http://h/a%20b"}) {
    auto u = Url::Parse(text);
    ASSERT_FALSE(u.err) << text;
    EXPECT_EQ(u->String(), text);
  }
}

// A raw byte, space or bracket makes the written path unusable, so the decoded path is escaped
// instead. For /a b%41 that path is /a bA, written /a%20bA; for /\x9f%2Fb the decoded slash comes
// out as a plain one.
TEST(UrlTest, EscapesAfreshAWrittenPathThatCannotBeSentAsItIs) {
  const struct {
    std::string text, written;
  } cases[] = {
      {"http://h/\x9f%2Fb", "http://h/%9F/b"},
      {"http://h/a b%41?q", "http://h/a%20bA?q"},
      {"http://h/[x]%41", "http://h/%5Bx%5DA"},
      {"http://h/!'()*%41", "http://h/!'()*%41"},
  };
  for (const auto& c : cases) {
    auto u = Url::Parse(c.text);
    ASSERT_FALSE(u.err) << c.text;
    EXPECT_EQ(u->String(), c.written) << c.text;
  }
}

TEST(UrlTest, EscapedPathFollowsAChangedPath) {
  Url u;
  u.scheme = "http";
  u.host = "h";
  u.path = "/a b/c?d";
  EXPECT_EQ(u.EscapedPath(), "/a%20b/c%3Fd");
  u = *Url::Parse("http://h/%41");
  u.path = "/B";  // the written form no longer matches
  // The kept /%41 decodes to /A, not /B, so it is passed over.
  EXPECT_EQ(u.EscapedPath(), "/B");
}

// The escapers differ in the space, + in a query and %20 in a segment; both escape the slash, so a
// value with slashes stays one segment.
TEST(UrlTest, Escapers) {
  const struct {
    std::string in, query, segment;
  } cases[] = {
      {"a b&c/d", "a+b%26c%2Fd", "a%20b%26c%2Fd"},
      {"Az09-_.~", "Az09-_.~", "Az09-_.~"},
      {"reg.example.com/ns/app:v1", "reg.example.com%2Fns%2Fapp%3Av1",
       "reg.example.com%2Fns%2Fapp%3Av1"},
      {"+%=?\xe4", "%2B%25%3D%3F%E4", "%2B%25%3D%3F%E4"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryEscape(c.in), c.query) << c.in;
    EXPECT_EQ(PathSegmentEscape(c.in), c.segment) << c.in;
  }
}

// Text with several colons and no brackets is a bare IPv6 host, so ::1 has no port; h: and h both
// give an empty port.
TEST(SplitHostPortTest, BracketsAndPorts) {
  const struct {
    std::string text, host, port;
  } cases[] = {
      {"h", "h", ""},
      {"h:80", "h", "80"},
      {"h:", "h", ""},
      {"[::1]:80", "::1", "80"},
      {"[::1]", "::1", ""},
      {"::1", "::1", ""},
      {"1.2.3.4:5", "1.2.3.4", "5"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto [host, port] = SplitHostPort(c.text);
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace morva::http
