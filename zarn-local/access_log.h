// The access log: one line per request on standard error, for whoever
// watches the server run:
//   2017-06-01T08:00:01.250Z GET /v1/vexas 200 0.4ms Xq3bU2S9ddGZiHcX
// (time of the answer in UTC, method, path as sent, status, the time the
// answer took to make, request id; "-" for what a refused request lacks).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "httpd/request.h"
#include "httpd/response.h"

namespace morva::zarnlocal {

// The line, without its line end.
std::string AccessLine(const httpd::HttpRequest& req, const httpd::HttpResponse& r,
                       std::chrono::system_clock::time_point at,
                       std::chrono::steady_clock::duration took);

// Writes each line with one call, so that lines of concurrent answers do
// not mix; nothing when out is null.
void WriteAccessLine(std::FILE* out, const httpd::HttpRequest& req, const httpd::HttpResponse& r,
                     std::chrono::steady_clock::duration took);

}  // namespace morva::zarnlocal
