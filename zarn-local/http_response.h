// An answer of the HTTP server and the bytes of its head.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morva::zarnlocal {

struct HttpResponse {
  int status = 200;
  // Beside the ones the server adds: Connection or Keep-Alive,
  // Content-Length and Content-Type.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType;  // none for an empty body
  // The body and what keeps it alive, shared so that a large answer is
  // sent without a copy.
  std::shared_ptr<const void> owner;
  std::string_view body;
};

inline constexpr std::string_view kContinueHead = "HTTP/1.1 100 Continue\r\n\r\n";

// The status line and the header lines, sorted by name (letter case
// ignored, equal names in the order given), then the empty line. An answer
// that keeps the connection says how long an idle one is kept. Bytes that
// would break a header line are left out of names and values.
std::string ResponseHead(const HttpResponse& r, bool keepAlive, int keepAliveSeconds);

}  // namespace morva::zarnlocal
