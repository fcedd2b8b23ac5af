// A minimal HTTP/1.1 client over a loopback socket, for tests that talk
// to a local server directly: one request per connection, the answer read
// to its end.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace morva::testing {

struct HttpAnswer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;

  // The first value of a header (names compared without letter case).
  std::string Header(const std::string& name) const;
  // Every value of a header, in order.
  std::vector<std::string> Headers(const std::string& name) const;
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";  // path and query, sent as they are
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool sendLength = true;  // a Content-Length header for the body
};

Result<HttpAnswer> SendHttp(int port, const HttpRequest& req);

}  // namespace morva::testing
