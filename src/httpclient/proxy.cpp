/*
 * Picks the proxy for a URL from settings read out of the environment. ProxyFor takes the value
 * for the URL's scheme, drops it for loopback hosts and for hosts that an entry of the no_proxy
 * list covers, and otherwise returns it with a scheme in front. Host names are compared as
 * lower-case text and IP literals as parsed addresses; no name is resolved here.
 */
#include "httpclient/proxy.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "http/ip.h"
#include "platform/env.h"

namespace morva::httpclient {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The inner cast matters: tolower is undefined for a negative char, which bytes above 127 can
  // be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string firstSet(const char* name, const char* fallback) {
  std::string value = platform::Getenv(name);
  return value.empty() ? platform::Getenv(fallback) : value;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Whether one entry of no_proxy covers host (lower case, no brackets) at
// port; ip is the host's address when it is an IP literal.
bool covers(std::string_view entry, const std::string& host, const std::string& port,
            const std::optional<http::IP>& ip) {
  // A network entry is settled here, whatever the port, and covers only hosts written as IP
  // literals.
  if (auto net = http::ParseCIDR(entry)) return ip && net->Contains(*ip);
  auto [name, entryPort] = http::SplitHostPort(entry);
  if (name.empty()) return false;
  bool portMatches = entryPort.empty() || entryPort == port;
  if (auto entryIP = http::ParseIP(name)) return ip && *entryIP == *ip && portMatches;
  // "domain" covers itself and its subdomains, ".domain" and "*.domain"
  // its subdomains only.
  if (name.rfind("*.", 0) == 0) name.erase(0, 1);
  bool coversItself = name.front() != '.';
  // The leading dot keeps matches on label boundaries: "example.com" becomes ".example.com", which
  // "api.example.com" ends with but "badexample.com" does not. The bare host is compared
  // separately, without the dot.
  if (coversItself) name.insert(0, ".");
  bool named = endsWith(host, name) || (coversItself && host == std::string_view(name).substr(1));
  return named && portMatches;
}

bool excluded(std::string_view noProxy, const std::string& host, const std::string& port) {
  const std::optional<http::IP> ip = http::ParseIP(host);
  while (!noProxy.empty()) {
    size_t comma = noProxy.find(',');
    std::string entry = lower(trim(noProxy.substr(0, comma)));
    // Without a further comma the rest is dropped, which ends the loop; otherwise the comma goes
    // too.
    noProxy.remove_prefix(comma == std::string_view::npos ? noProxy.size() : comma + 1);
    if (entry.empty()) continue;
    if (entry == "*" || covers(entry, host, port, ip)) return true;
  }
  return false;
}

}  // namespace

ProxyEnvironment ProxyEnvironment::FromEnvironment() {
  ProxyEnvironment env;
  env.httpProxy = platform::Getenv("http_proxy");
  if (env.httpProxy.empty() && platform::Getenv("REQUEST_METHOD").empty()) {
    env.httpProxy = platform::Getenv("HTTP_PROXY");
  }
  env.httpsProxy = firstSet("https_proxy", "HTTPS_PROXY");
  env.noProxy = firstSet("no_proxy", "NO_PROXY");
  return env;
}

const std::string& ProxyEnvironment::ForScheme(const std::string& scheme) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string none;
  if (scheme == "http") return httpProxy;
  if (scheme == "https") return httpsProxy;
  return none;
}

bool IsLoopbackHost(const std::string& host) {
  std::string name = lower(http::SplitHostPort(host).first);
  if (name == "localhost") return true;
  auto ip = http::ParseIP(name);
  return ip && ip->IsLoopback();
}

std::string ProxyFor(const ProxyEnvironment& env, const http::Url& url) {
  const std::string& proxy = env.ForScheme(url.scheme);
  if (proxy.empty() || IsLoopbackHost(url.host)) return "";
  auto [host, port] = http::SplitHostPort(url.host);
  if (port.empty()) port = url.scheme == "https" ? "443" : "80";
  if (excluded(env.noProxy, lower(host), port)) return "";
  return proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
}

}  // namespace morva::httpclient
