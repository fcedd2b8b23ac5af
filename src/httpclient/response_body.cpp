/*
 * Gives the transports their shared wording for requests in errors and the body length that a
 * response's status and headers imply.
 */
#include "httpclient/response_body.h"

#include <cctype>
#include <charconv>

namespace morva::httpclient {

std::string OperationText(const http::Request& req) {
  std::string op = req.method;
  for (size_t i = 1; i < op.size(); ++i) {
    op[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[i])));
  }
  return op + " \"" + req.url.String() + "\"";
}

int64_t ResponseContentLength(const http::Response& resp, const std::string& method) {
  // Checked before the headers: a HEAD answer stating Content-Length 500 still yields 0.
  if (resp.statusCode / 100 == 1 || resp.statusCode == 204 || resp.statusCode == 304) return 0;
  if (method == "HEAD") return 0;
  if (resp.header.Get("Transfer-Encoding").find("chunked") != std::string::npos) {
    return http::kUnknownLength;
  }
  std::string text = resp.header.Get("Content-Length");
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be one non-negative number that fits; "12x", "-1" or an overflow counts as
  // unknown.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0) {
    return http::kUnknownLength;
  }
  return n;
}

}  // namespace morva::httpclient
