#include "http_response.h"

#include <algorithm>
#include <cctype>

namespace morva::zarnlocal {

namespace {

bool LessFold(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Control bytes (a tab aside) could end the line or the head.
void AppendClean(std::string& out, std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 0x20 && u != 0x7f) || c == '\t') out += c;
  }
}

}  // namespace

const char* StatusText(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
  }
}

std::string ResponseHead(const HttpResponse& r, bool keepAlive, int keepAliveSeconds) {
  auto headers = r.headers;
  if (keepAlive) {
    headers.emplace_back("Keep-Alive", "timeout=" + std::to_string(keepAliveSeconds));
  } else {
    headers.emplace_back("Connection", "close");
  }
  headers.emplace_back("Content-Length", std::to_string(r.body.size()));
  if (!r.contentType.empty()) headers.emplace_back("Content-Type", r.contentType);
  std::stable_sort(headers.begin(), headers.end(),
                   [](const auto& a, const auto& b) { return LessFold(a.first, b.first); });
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + StatusText(r.status) + "\r\n";
  for (const auto& [name, value] : headers) {
    AppendClean(out, name);
    out += ": ";
    AppendClean(out, value);
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

}  // namespace morva::zarnlocal
