// URLs as the HTTP layer and the request signer see them.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace morva::http {

struct Url {
  std::string scheme;    // "http", "https", "unix"...
  std::string host;      // host, and ":port" when the URL names one
  std::string path;      // decoded: percent-escapes resolved
  std::string rawPath;   // the path as written, when it differs from path
  std::string rawQuery;  // after "?", exactly as written, without "?"

  // Parses an absolute URL ("http://127.0.0.1:3214/v1/vexas?a=1").
  static Result<Url> Parse(std::string_view text);
  // The escaped path: rawPath when set and fit to be sent as it is, else
  // path with unsafe bytes escaped.
  std::string EscapedPath() const;
  // The whole URL text.
  std::string String() const;
};

// Splits an authority's "host:port", "[v6]:port", "host" or "[v6]" into
// the host, without brackets, and the port, empty when none is named.
std::pair<std::string, std::string> SplitHostPort(std::string_view hostport);

// Escapes text for a form value or query component: blank as "+", every
// byte but letters, digits and "-_.~" as "%XX" (upper-case hex).
std::string QueryEscape(std::string_view text);
// Escapes text as one path segment: RFC 3986 unreserved bytes unchanged,
// every other byte (a "/" included) as "%XX".
std::string PathSegmentEscape(std::string_view text);

}  // namespace morva::http
