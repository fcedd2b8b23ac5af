// An answer of the HTTP server and the bytes of its head.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morva::httpd {

// A body made piece by piece as the connection takes it, so that a large
// answer holds one piece at a time, not all of it.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The next piece, valid until the next call; empty once all was given.
  virtual std::string_view Next() = 0;
};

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
  // In place of body: sent in chunks, or to the connection's end for
  // HTTP/1.0.
  std::shared_ptr<BodySource> source;
};

inline constexpr std::string_view kContinueHead = "HTTP/1.1 100 Continue\r\n\r\n";

// The status line and the header lines, sorted by name (letter case
// ignored, equal names in the order given), then the empty line. An answer
// that keeps the connection says how long an idle one is kept; one from a
// source says it comes in chunks (or, to an HTTP/1.0 client, nothing of
// its length). Bytes that would break a header line are left out of names
// and values.
std::string ResponseHead(const HttpResponse& r, bool keepAlive, int keepAliveSeconds,
                         bool chunks = true);
// The status line and the header lines as they are given, then the empty
// line: for an answer whose framing its maker has put in the headers.
std::string HeadOf(int status, const std::vector<std::pair<std::string, std::string>>& headers);
// The line that opens a chunk of the given size.
std::string ChunkHead(size_t size);

}  // namespace morva::httpd
