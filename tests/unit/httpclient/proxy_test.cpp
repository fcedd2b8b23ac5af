/*
 * Checks which proxy ProxyFor picks for a URL, and how ProxyEnvironment::FromEnvironment fills its
 * settings from the process's variables. The choice tests build a ProxyEnvironment by hand and
 * compare the returned proxy URL, where an empty string means a direct connection. The reading
 * tests change the real environment, so they run in a fixture that clears the variables before and
 * after each test.
 */
#include "httpclient/proxy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace morva::httpclient {
namespace {

constexpr char kProxy[] = "http://proxy:3128";

// Both proxies are set, so an empty result can only come from the loopback rule or from noProxy.
// The URL must parse, as the result is dereferenced at once.
std::string For(const std::string& noProxy, const std::string& url) {
  ProxyEnvironment env{kProxy, "https-proxy:8443", noProxy};
  return ProxyFor(env, *http::Url::Parse(url));
}

TEST(ProxyForTest, LoopbackHostsAreNeverProxied) {
  for (const char* url :
       {"http://127.0.0.1:3214/v1", "http://127.9.8.7/", "http://[::1]:80/", "http://localhost/",
        "http://LocalHost:8080/", "https://127.0.0.1/", "http://[::ffff:127.0.0.1]/"}) {
    EXPECT_EQ(For("", url), "") << url;
  }
  for (const char* url : {"http://128.0.0.1/", "http://[::2]/", "http://localhost.example/",
                          "http://mylocalhost/", "http://10.0.0.1/"}) {
    EXPECT_EQ(For("", url), kProxy) << url;
  }
}

TEST(ProxyForTest, EachSchemeHasItsVariable) {
  EXPECT_EQ(For("", "http://api.example.com/"), kProxy);
  EXPECT_EQ(For("", "https://api.example.com/"), "http://https-proxy:8443")
      << "a value without a scheme is an http proxy";
  // An https URL does not fall back to the http proxy.
  ProxyEnvironment onlyHttp{kProxy, "", ""};
  EXPECT_EQ(ProxyFor(onlyHttp, *http::Url::Parse("https://api.example.com/")), "");
  ProxyEnvironment socks{"socks5h://s:1080", "", ""};
  EXPECT_EQ(ProxyFor(socks, *http::Url::Parse("http://h/")), "socks5h://s:1080");
}

TEST(ProxyForTest, NoProxyEntries) {
  const struct {
    std::string noProxy, url;
    bool direct;
  } cases[] = {
      {"*", "http://anything.example/", true},
      {"a.example, *", "http://other.example/", true},
      // A domain covers itself and its subdomains, on any port.
      {"example.com", "http://example.com/", true},
      {"example.com", "http://api.example.com:8080/", true},
      {"example.com", "http://badexample.com/", false},
      {"EXAMPLE.com", "http://Api.Example.COM/", true},
      // A leading dot or "*." covers the subdomains only.
      {".example.com", "http://example.com/", false},
      {".example.com", "http://a.b.example.com/", true},
      {"*.example.com", "http://example.com/", false},
      {"*.example.com", "http://a.example.com/", true},
      // A port limits the entry to that port; the URL's default port counts.
      {"example.com:8080", "http://example.com:8080/", true},
      {"example.com:8080", "http://example.com/", false},
      {"example.com:80", "http://example.com/", true},
      {"example.com:443", "https://example.com/", true},
      // IP addresses and networks.
      {"10.1.2.3", "http://10.1.2.3:9000/", true},
      {"10.1.2.3", "http://10.1.2.4/", false},
      {"10.1.2.3:9000", "http://10.1.2.3:9001/", false},
      {"10.0.0.0/8", "http://10.200.0.1/", true},
      {"10.0.0.0/8", "http://11.0.0.1/", false},
      {"10.0.0.0/8", "http://ten.example/", false},
      {"fd00::/8", "http://[fd00::5]:80/", true},
      {"2001:db8::1", "http://[2001:db8:0::1]/", true},
      {"[2001:db8::1]:8080", "http://[2001:db8::1]:8080/", true},
      {"[2001:db8::1]:8080", "http://[2001:db8::1]/", false},
      // Blanks around entries and empty ones are ignored; a bare port is no entry.
      {"  , other.example ,, example.com ", "http://example.com/", true},
      {":80", "http://example.com/", false},
      {"", "http://example.com/", false},
  };
  // Every proxied row has an http URL, so kProxy is the one proxy to expect; a proxied https row
  // would need the other one.
  for (const auto& c : cases) {
    EXPECT_EQ(For(c.noProxy, c.url), c.direct ? "" : kProxy)
        << "no_proxy=" << c.noProxy << " " << c.url;
  }
}

// Puts the proxy variables of one test in place and removes them after.
class ProxyVariables : public ::testing::Test {
 protected:
  // REQUEST_METHOD is cleared too, because its presence changes how HTTP_PROXY is read. Clearing
  // before a test also drops what the shell running the tests had set.
  static constexpr const char* kNames[] = {"http_proxy",    "HTTP_PROXY", "https_proxy",
                                           "HTTPS_PROXY",   "no_proxy",   "NO_PROXY",
                                           "REQUEST_METHOD"};
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* name : kNames) unsetenv(name);
  }
};

TEST_F(ProxyVariables, LowerCaseWinsAndEmptyCountsAsUnset) {
  setenv("HTTP_PROXY", "upper:1", 1);
  setenv("HTTPS_PROXY", "upper:2", 1);
  setenv("NO_PROXY", "upper.example", 1);
  ProxyEnvironment env = ProxyEnvironment::FromEnvironment();
  EXPECT_EQ(env.httpProxy, "upper:1");
  EXPECT_EQ(env.httpsProxy, "upper:2");
  EXPECT_EQ(env.noProxy, "upper.example");

  // The upper-case variables stay set, so each result shows which spelling wins. The empty
  // no_proxy loses to NO_PROXY.
  setenv("http_proxy", "lower:1", 1);
  setenv("https_proxy", "lower:2", 1);
  setenv("no_proxy", "", 1);
  env = ProxyEnvironment::FromEnvironment();
  EXPECT_EQ(env.httpProxy, "lower:1");
  EXPECT_EQ(env.httpsProxy, "lower:2");
  EXPECT_EQ(env.noProxy, "upper.example");
}

TEST_F(ProxyVariables, ACgiRequestCannotChooseTheHttpProxy) {
  // HTTP_PROXY of a CGI program is the "Proxy:" header of its client.
  setenv("REQUEST_METHOD", "GET", 1);
  setenv("HTTP_PROXY", "attacker:1", 1);
  // Still honoured: CGI puts HTTP_ before a header's name, so no request header can become
  // HTTPS_PROXY.
  setenv("HTTPS_PROXY", "corporate:2", 1);
  ProxyEnvironment env = ProxyEnvironment::FromEnvironment();
  EXPECT_EQ(env.httpProxy, "");
  EXPECT_EQ(env.httpsProxy, "corporate:2");
  // CGI also turns header names to upper case, so the lower-case name can only come from whoever
  // set up the program.
  setenv("http_proxy", "chosen:3", 1);
  EXPECT_EQ(ProxyEnvironment::FromEnvironment().httpProxy, "chosen:3");
}

}  // namespace
}  // namespace morva::httpclient
