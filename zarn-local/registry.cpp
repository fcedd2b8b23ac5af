#include "registry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "httpd/net.h"

namespace morva::zarnlocal {

namespace {

constexpr std::chrono::milliseconds kLimit{2000};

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

}  // namespace

Result<Registry> Registry::Parse(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  std::string_view rest(url);
  if (rest.substr(0, kScheme.size()) != kScheme) return NewError("want http://HOST:PORT");
  rest.remove_prefix(kScheme.size());
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  size_t colon = rest.rfind(':');
  Registry r;
  r.host_ = rest.substr(0, colon);
  r.port_ = 80;
  if (colon != std::string_view::npos) {
    std::string_view port = rest.substr(colon + 1);
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), r.port_);
    if (ec != std::errc() || end != port.data() + port.size() || r.port_ < 1 || r.port_ > 65535) {
      return NewError("want http://HOST:PORT, got " + url);
    }
  }
  // "[::1]" names an IPv6 address.
  if (r.host_.size() > 2 && r.host_.front() == '[' && r.host_.back() == ']') {
    r.host_ = r.host_.substr(1, r.host_.size() - 2);
  }
  if (r.host_.empty()) return NewError("want http://HOST:PORT, got " + url);
  return r;
}

Result<std::vector<std::string>> Registry::List(const std::string& path, const char* member) const {
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host_ + ":" +
                        std::to_string(port_) +
                        "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
  auto answer = httpd::net::Exchange(host_, port_, request, kLimit);
  std::string what = "registry " + host_ + ":" + std::to_string(port_) + path;
  if (answer.err) return NewError(what + ": " + answer.err.Text());
  auto list = RegistryList(answer.value, member);
  if (list.err) return NewError(what + ": " + list.err.Text());
  return list;
}

Result<std::vector<std::string>> Registry::Repositories() const {
  return List("/v2/_catalog?n=10000", "repositories");
}

Result<std::vector<std::string>> Registry::Tags(const std::string& repository) const {
  return List("/v2/" + repository + "/tags/list", "tags");
}

Result<std::vector<std::string>> RegistryList(std::string_view answer, const char* member) {
  if (answer.substr(0, 9) != "HTTP/1.1 " && answer.substr(0, 9) != "HTTP/1.0 ") {
    return NewError("not an HTTP answer");
  }
  int status = 0;
  std::from_chars(answer.data() + 9, answer.data() + std::min<size_t>(answer.size(), 12), status);
  // The registry's way of saying it holds no such repository.
  if (status == 404) return std::vector<std::string>();
  size_t end = answer.find("\r\n\r\n");
  if (status != 200 || end == std::string_view::npos) {
    return NewError("status " + std::to_string(status));
  }
  std::string head(answer.substr(0, end));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view body = answer.substr(end + 4);
  std::string text = head.find("\r\ntransfer-encoding: chunked") != std::string::npos
                         ? Unchunk(body)
                         : std::string(body);
  auto j = nlohmann::json::parse(text, nullptr, false);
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
