#include "httpd/response.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "http/status.h"
#include "httpd/fields.h"

namespace morva::httpd {

namespace {

bool LessFold(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

// Control bytes (a tab aside) could end the line or the head.
void AppendClean(std::string& out, std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 0x20 && u != 0x7f) || c == '\t') out += c;
  }
}

// The standard phrase, or one of the status's class for a code without one.
std::string_view ReasonPhrase(int status) {
  std::string_view text = http::StatusText(status);
  if (!text.empty()) return text;
  return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
}

}  // namespace

std::string ChunkHead(size_t size) {
  char line[24];
  std::snprintf(line, sizeof line, "%zx\r\n", size);
  return line;
}

std::string ResponseHead(const HttpResponse& r, bool keepAlive, int keepAliveSeconds, bool chunks) {
  auto headers = r.headers;
  if (keepAlive) {
    headers.emplace_back("Keep-Alive", "timeout=" + std::to_string(keepAliveSeconds));
  } else {
    headers.emplace_back("Connection", "close");
  }
  if (!r.source) {
    headers.emplace_back("Content-Length", std::to_string(r.body.size()));
  } else if (chunks) {
    headers.emplace_back("Transfer-Encoding", "chunked");
  }
  if (!r.contentType.empty()) headers.emplace_back("Content-Type", r.contentType);
  std::stable_sort(headers.begin(), headers.end(),
                   [](const auto& a, const auto& b) { return LessFold(a.first, b.first); });
  return HeadOf(r.status, headers);
}

std::string HeadOf(int status, const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out;
  out.reserve(256);
  out += "HTTP/1.1 " + std::to_string(status) + " ";
  out += ReasonPhrase(status);
  out += "\r\n";
  for (const auto& [name, value] : headers) {
    AppendClean(out, name);
    out += ": ";
    AppendClean(out, value);
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

}  // namespace morva::httpd
