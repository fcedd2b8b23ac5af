#include "registry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "challenge.h"
#include "httpd/net.h"

namespace morva::zarnlocal {

namespace {

constexpr std::chrono::milliseconds kLimit{2000};
// A page of 1000 repositories with long names, and more.
constexpr size_t kMaxAnswer = 8 << 20;
constexpr int kMaxPages = 100;

// The data of a body sent in chunks, up to where they are cut short.
std::string Unchunk(std::string_view body) {
  std::string out;
  while (true) {
    size_t eol = body.find("\r\n");
    if (eol == std::string_view::npos) return out;
    size_t size = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + eol, size, 16);
    if (ec != std::errc() || size == 0 || body.size() - (eol + 2) < size) return out;
    out.append(body.substr(eol + 2, size));
    body.remove_prefix(std::min(body.size(), eol + 2 + size + 2));
  }
}

std::vector<std::string> Strings(const nlohmann::json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& e : list) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A query value: everything but the unreserved characters escaped.
std::string QueryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

struct HostPort {
  std::string host;
  int port = 80;
  std::string target = "/";  // path and query
};

// "http://HOST[:PORT][/PATH]"; a bracketed host is an IPv6 address.
Result<HostPort> ParseHttpUrl(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.substr(0, kScheme.size()) != kScheme) return NewError("want http://HOST:PORT");
  std::string_view rest = url.substr(kScheme.size());
  HostPort out;
  size_t slash = rest.find_first_of("/?");
  if (slash != std::string_view::npos) {
    out.target = std::string(rest.substr(slash));
    if (out.target[0] == '?') out.target.insert(0, "/");
    rest = rest.substr(0, slash);
  }
  size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos) {
    std::string_view port = rest.substr(colon + 1);
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), out.port);
    if (ec != std::errc() || end != port.data() + port.size() || out.port < 1 || out.port > 65535) {
      return NewError("want http://HOST:PORT, got " + std::string(url));
    }
    rest = rest.substr(0, colon);
  }
  if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']') {
    rest = rest.substr(1, rest.size() - 2);
  }
  if (rest.empty()) return NewError("want http://HOST:PORT, got " + std::string(url));
  out.host = std::string(rest);
  return out;
}

}  // namespace

Result<Registry> Registry::Parse(const std::string& url) {
  std::string_view trimmed(url);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  auto parsed = ParseHttpUrl(trimmed);
  if (parsed.err) return parsed.err;
  if (parsed.value.target != "/") return NewError("want http://HOST:PORT, got " + url);
  Registry r;
  r.host_ = parsed.value.host;
  r.port_ = parsed.value.port;
  return r;
}

void Registry::SetCredentials(std::string user, std::string password) {
  user_ = std::move(user);
  password_ = std::move(password);
}

std::string Registry::Basic() const {
  if (user_.empty()) return "";
  return "Basic " + Base64Encode(kStdEncoding, user_ + ":" + password_);
}

Result<std::string> Registry::Ask(const std::string& host, int port, const std::string& target,
                                  const std::string& authorization) const {
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host + ":" +
                        std::to_string(port) + "\r\nAccept: application/json\r\n";
  if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
  request += "Connection: close\r\n\r\n";
  return httpd::net::Exchange(host, port, request, kLimit, kMaxAnswer);
}

Result<std::string> Registry::FetchToken(const std::map<std::string, std::string>& challenge) {
  auto realm = challenge.find("realm");
  if (realm == challenge.end()) return NewError("its Bearer challenge names no realm");
  std::string scope = challenge.count("scope") ? challenge.at("scope") : "";
  if (auto kept = tokens_.find(scope); kept != tokens_.end()) return kept->second;
  auto url = ParseHttpUrl(realm->second);
  if (url.err) return NewError("token realm " + realm->second + ": " + url.err.Text());
  std::string target = url.value.target;
  for (const char* name : {"service", "scope"}) {
    auto it = challenge.find(name);
    if (it == challenge.end()) continue;
    target += target.find('?') == std::string::npos ? '?' : '&';
    target += std::string(name) + "=" + QueryEscape(it->second);
  }
  std::string what = "token realm " + realm->second;
  auto text = Ask(url.value.host, url.value.port, target, Basic());
  if (text.err) return NewError(what + ": " + text.err.Text());
  auto answer = ReadRegistryAnswer(text.value);
  if (answer.err) return NewError(what + ": " + answer.err.Text());
  if (answer.value.status == 401 || answer.value.status == 403) {
    return NewError(what + " refused the credentials (status " +
                    std::to_string(answer.value.status) + "); is --registry-token right?");
  }
  if (answer.value.status != 200) {
    return NewError(what + ": status " + std::to_string(answer.value.status));
  }
  auto j = nlohmann::json::parse(answer.value.body, nullptr, false);
  std::string token;
  for (const char* member : {"token", "access_token"}) {
    if (j.is_object() && j.contains(member) && j[member].is_string()) {
      token = j[member].get<std::string>();
      break;
    }
  }
  if (token.empty()) return NewError(what + ": no token in its answer");
  tokens_[scope] = token;
  return token;
}

Result<std::string> Registry::Get(const std::string& path) {
  auto text = Ask(host_, port_, path, Basic());
  if (text.err) return text.err;
  auto answer = ReadRegistryAnswer(text.value);
  if (answer.err || answer.value.status != 401) return text;
  auto challenges = ParseChallenges(answer.value.Header("WWW-Authenticate"));
  const Challenge* bearer = nullptr;
  if (!challenges.err) {
    for (const auto& c : challenges.value) {
      if (c.scheme == "bearer") bearer = &c;
    }
  }
  if (!bearer) {
    return NewError(user_.empty() ? "asks for credentials (status 401)"
                                  : "refused the credentials (status 401); is "
                                    "--registry-token right?");
  }
  auto token = FetchToken(bearer->params);
  if (token.err) return token.err;
  text = Ask(host_, port_, path, "Bearer " + token.value);
  if (text.err) return text.err;
  answer = ReadRegistryAnswer(text.value);
  if (!answer.err && answer.value.status == 401) {
    return NewError("refused the token of " + bearer->params.at("realm") + " (status 401)");
  }
  return text;
}

namespace {

// The next page a registry's answer names in its Link header
// (`</v2/_catalog?last=x&n=1000>; rel="next"`); empty when none.
std::string NextPage(std::string_view answer) {
  auto read = ReadRegistryAnswer(answer);
  if (read.err) return "";
  std::string link = read.value.Header("Link");
  size_t open = link.find('<'), close = link.find('>');
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  if (link.find("rel=\"next\"", close) == std::string::npos) return "";
  std::string target = link.substr(open + 1, close - open - 1);
  // Only a path of this registry's API.
  return target.rfind("/v2/", 0) == 0 ? target : "";
}

}  // namespace

Result<std::vector<std::string>> Registry::List(const std::string& path, const char* member) {
  std::vector<std::string> all;
  std::string page = path;
  for (int pages = 0; !page.empty(); ++pages) {
    std::string what = "registry " + host_ + ":" + std::to_string(port_) + page;
    if (pages == kMaxPages)
      return NewError(what + ": more than " + std::to_string(kMaxPages) + " pages");
    auto answer = Get(page);
    if (answer.err) return NewError(what + ": " + answer.err.Text());
    auto list = RegistryList(answer.value, member);
    if (list.err) return NewError(what + ": " + list.err.Text());
    all.insert(all.end(), list.value.begin(), list.value.end());
    page = NextPage(answer.value);
  }
  return all;
}

// Registries answer at most 1000 repositories a page, and refuse to be
// asked for more.
Result<std::vector<std::string>> Registry::Repositories() {
  return List("/v2/_catalog?n=1000", "repositories");
}

Result<std::vector<std::string>> Registry::Tags(const std::string& repository) {
  return List("/v2/" + repository + "/tags/list", "tags");
}

std::string RegistryAnswer::Header(std::string_view name) const {
  std::string lower = Lower(head);
  std::string want = "\r\n" + Lower(name) + ":";
  size_t at = ("\r\n" + lower).find(want);
  if (at == std::string::npos) return "";
  size_t start = at + want.size() - 2;
  size_t end = head.find("\r\n", start);
  std::string value = head.substr(start, end == std::string::npos ? end : end - start);
  size_t first = value.find_first_not_of(" \t");
  size_t last = value.find_last_not_of(" \t");
  return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

Result<RegistryAnswer> ReadRegistryAnswer(std::string_view answer) {
  if (answer.substr(0, 9) != "HTTP/1.1 " && answer.substr(0, 9) != "HTTP/1.0 ") {
    return NewError("not an HTTP answer");
  }
  RegistryAnswer out;
  std::from_chars(answer.data() + 9, answer.data() + std::min<size_t>(answer.size(), 12),
                  out.status);
  // A head cut short is all head: its status still tells.
  size_t end = std::min(answer.find("\r\n\r\n"), answer.size());
  size_t firstLine = std::min(answer.find("\r\n"), end);
  out.head =
      std::string(answer.substr(std::min(firstLine + 2, end), end - std::min(firstLine + 2, end)));
  std::string_view body = answer.substr(std::min(end + 4, answer.size()));
  bool chunked = Lower(out.Header("Transfer-Encoding")) == "chunked";
  out.body = chunked ? Unchunk(body) : std::string(body);
  return out;
}

Result<std::vector<std::string>> RegistryList(std::string_view answer, const char* member) {
  auto read = ReadRegistryAnswer(answer);
  if (read.err) return read.err;
  // The registry's way of saying it holds no such repository.
  if (read.value.status == 404) return std::vector<std::string>();
  if (read.value.status != 200) return NewError("status " + std::to_string(read.value.status));
  auto j = nlohmann::json::parse(read.value.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return NewError("not a JSON object");
  return Strings(j[member]);
}

std::string RegistryNamespace(const std::string& account) {
  std::string ns;
  for (char c : account) {
    char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) ns += l;
  }
  return ns.empty() ? "account" : ns;
}

}  // namespace morva::zarnlocal
