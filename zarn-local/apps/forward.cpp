#include "apps/forward.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "httpd/fields.h"
#include "httpd/response.h"

namespace morva::apps {

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A connection's own fields (RFC 9110 7.6.1), and those whose place the
// router takes: it frames every body itself, and Expect was answered.
constexpr std::array<std::string_view, 11> kOwnFields = {"Connection",
                                                         "Keep-Alive",
                                                         "Proxy-Connection",
                                                         "TE",
                                                         "Trailer",
                                                         "Transfer-Encoding",
                                                         "Upgrade",
                                                         "Proxy-Authenticate",
                                                         "Proxy-Authorization",
                                                         "Content-Length",
                                                         "Expect"};

// Also set by the router itself, whatever the client said.
constexpr std::array<std::string_view, 3> kRouterFields = {"Host", "X-Forwarded-Host",
                                                           "X-Forwarded-Proto"};

template <size_t N>
bool Among(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view n) { return httpd::SameFold(name, n); });
}

// The names a Connection field lists are the connection's own too.
bool NamedByConnection(std::string_view name, const Fields& fields) {
  for (const auto& [n, value] : fields) {
    if (httpd::SameFold(n, "Connection") && httpd::HasToken(value, name)) return true;
  }
  return false;
}

// The end-to-end fields, in their order, without those of skip.
template <class Skip>
Fields EndToEnd(const Fields& fields, Skip skip) {
  Fields out;
  for (const auto& field : fields) {
    if (!Among(field.first, kOwnFields) && !NamedByConnection(field.first, fields) &&
        !skip(field.first)) {
      out.push_back(field);
    }
  }
  return out;
}

void AddFraming(Fields& fields, const BodyFraming& body) {
  if (body.kind == BodyFraming::Kind::Length) {
    fields.emplace_back("Content-Length", std::to_string(body.length));
  } else if (body.kind == BodyFraming::Kind::Chunked) {
    fields.emplace_back("Transfer-Encoding", "chunked");
  }
}

void AppendLine(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

std::string AppRequestHead(const httpd::HttpRequest& req, std::string_view clientAddress,
                           const BodyFraming& body) {
  Fields fields =
      EndToEnd(req.headers, [](std::string_view name) { return Among(name, kRouterFields); });
  // The proxies before the router, then the client the router saw.
  std::string forwardedFor;
  Fields kept;
  for (auto& field : fields) {
    if (!httpd::SameFold(field.first, "X-Forwarded-For")) {
      kept.push_back(std::move(field));
    } else if (!field.second.empty()) {
      forwardedFor += field.second + ", ";
    }
  }
  forwardedFor += clientAddress;
  AddFraming(kept, body);
  std::string out = req.method + " " + req.target + " HTTP/1.1\r\n";
  AppendLine(out, "Host", req.host);
  for (const auto& [name, value] : kept) AppendLine(out, name, value);
  AppendLine(out, "X-Forwarded-For", forwardedFor);
  AppendLine(out, "X-Forwarded-Host", req.host);
  AppendLine(out, "X-Forwarded-Proto", "http");
  AppendLine(out, "Connection", "close");
  out += "\r\n";
  return out;
}

BodyFraming ClientFraming(const BodyFraming& fromApp, bool http11) {
  using Kind = BodyFraming::Kind;
  if (fromApp.kind == Kind::None || fromApp.kind == Kind::Length) return fromApp;
  return {http11 ? Kind::Chunked : Kind::ToClose, 0};
}

std::string ClientAnswerHead(const AnswerHead& answer, const BodyFraming& toClient,
                             bool keepAlive) {
  // An answer without a body (to HEAD, a 304) keeps the length the app
  // gave: it tells the size of what a GET would bring.
  bool passLength =
      toClient.kind == BodyFraming::Kind::None && answer.status >= 200 && answer.status != 204;
  Fields fields = EndToEnd(answer.headers, [](std::string_view) { return false; });
  if (passLength) {
    for (const auto& [name, value] : answer.headers) {
      if (httpd::SameFold(name, "Content-Length")) {
        fields.emplace_back(name, value);
        break;
      }
    }
  }
  AddFraming(fields, toClient);
  if (!keepAlive) fields.emplace_back("Connection", "close");
  return httpd::HeadOf(answer.status, fields);
}

}  // namespace morva::apps
