#include "access_log.h"

#include <string_view>

#include "record_json.h"

namespace morva::zarnlocal {

namespace {

std::string_view OrDash(std::string_view s) {
  return s.empty() ? "-" : s;
}

std::string_view ResponseHeader(const httpd::HttpResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return {};
}

}  // namespace

std::string AccessLine(const httpd::HttpRequest& req, const httpd::HttpResponse& r,
                       std::chrono::system_clock::time_point at,
                       std::chrono::steady_clock::duration took) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  std::string_view target = req.target;
  char took_[32];
  std::snprintf(took_, sizeof took_, "%.1fms",
                std::chrono::duration<double, std::milli>(took).count());
  std::string line = FormatTimeMillis(ms, 0);
  for (std::string_view part : {OrDash(req.method), OrDash(target.substr(0, target.find('?')))}) {
    line += ' ';
    line += part;
  }
  line += ' ' + std::to_string(r.status) + ' ' + took_ + ' ';
  line += OrDash(ResponseHeader(r, "X-Reqid"));
  return line;
}

void WriteAccessLine(std::FILE* out, const httpd::HttpRequest& req, const httpd::HttpResponse& r,
                     std::chrono::steady_clock::duration took) {
  if (!out) return;
  std::string line = AccessLine(req, r, std::chrono::system_clock::now(), took) + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace morva::zarnlocal
