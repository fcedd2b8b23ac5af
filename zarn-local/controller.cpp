#include "controller.h"

#include <unistd.h>

#include <chrono>

#include "auth.h"
#include "debug.h"
#include "record_json.h"

namespace morva::zarnlocal {

namespace {

// One X-Log entry: the step's name, ":ms" when it took a millisecond or
// more, "/" and the start of the error when it failed.
std::string LogEntry(const std::string& name, std::chrono::steady_clock::time_point start,
                     const morva::Error& err) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  std::string entry = name;
  if (ms > 0) entry += ":" + std::to_string(ms);
  if (err) {
    const auto* f = err.As<ApiFailure>();
    entry += "/" + (f ? f->desc() : err.Text()).substr(0, 32);
  }
  // Descriptions may quote what the client sent; a header holds no controls.
  for (char& c : entry) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return entry;
}

std::pair<const char*, const char*> HttpLayerError(int status) {
  switch (status) {
    case 413:
      return {"RequestEntityTooLarge", "the request body is too large"};
    case 414:
      return {"InvalidArgs", "the request URI is too long"};
    case 431:
      return {"InvalidArgs", "the request head is too large"};
    case 408:
      return {"InvalidArgs", "the request did not arrive in time"};
    case 404:
      return {"NotFound", "no such path"};
    case 400:
      return {"InvalidArgs", "the request is malformed"};
    case 503:
      return {"ServiceUnavailable", "the server has no room for the request's body now"};
    case 501:
      return {"NotImplemented", "the request's method or transfer coding is not served"};
    case 505:
      return {"HTTPVersionNotSupported", "the request's HTTP version is not served"};
    default:
      return {"InternalError", "the request failed"};
  }
}

// "/debug/as/AK/v1/..." is "/v1/..." asked by the account AK.
bool AsAccount(std::string_view& rawPath, std::string& account) {
  constexpr std::string_view kPrefix = "/debug/as/";
  if (rawPath.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view rest = rawPath.substr(kPrefix.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  auto decoded = PercentDecode(rest.substr(0, slash), false);
  if (decoded.err) return false;
  account = std::move(decoded.value);
  rawPath = rest.substr(slash);
  return true;
}

bool Reads(const std::string& method) {
  return method == "GET" || method == "HEAD";
}

httpd::HttpResponse ToResponse(const Reply& reply, const std::string& reqid,
                               const std::vector<std::string>& xlog) {
  httpd::HttpResponse r;
  r.status = reply.status;
  r.headers.emplace_back("X-Reqid", reqid);
  for (const auto& e : xlog) r.headers.emplace_back("X-Log", e);
  if (!reply.owner && !reply.source) return r;
  r.contentType = reply.contentType;
  r.source = reply.source;
  r.owner = reply.owner;
  r.body = reply.body;
  return r;
}

// Answers the HTTP layer makes itself (too large a body, a request that
// does not parse or does not come in time) have the controller's shape.
httpd::HttpResponse LayerError(int status, const httpd::HttpRequest& req) {
  std::string reqid(req.Header("X-Reqid"));
  auto [name, desc] = HttpLayerError(status);
  Reply reply = Reply::OfText(status, "application/json", ErrorBody(name, desc));
  httpd::HttpResponse r =
      ToResponse(reply, reqid.empty() ? NewRequestId() : reqid, {"http/" + std::to_string(status)});
  if (status == 503) r.headers.emplace_back("Retry-After", "1");
  return r;
}

}  // namespace

std::string NewRequestId() {
  unsigned char bytes[12];
  // Once: the process never forks, and a call a request is a system call.
  static const auto pid = static_cast<uint32_t>(::getpid());
  auto ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(pid >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<unsigned char>(ns >> (8 * i));
  return Base64Url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

Controller::Controller(Service& svc) : svc_(svc) {}

morva::Error Controller::OpenJournal() {
  if (svc_.opts.journalFile.empty()) return {};
  return journal_.Open(svc_.opts.journalFile);
}

httpd::HttpResponse Controller::Refuse(int status, const httpd::HttpRequest& req) {
  return LayerError(status, req);
}

Reply Controller::Dispatch(const httpd::HttpRequest& req, std::string_view rawPath,
                           std::string_view rawQuery, const std::string* trusted,
                           std::vector<std::string>& xlog) {
  auto start = std::chrono::steady_clock::now();
  auto path = PercentDecode(rawPath, false);
  if (path.err) return Reply::OfError(path.err);
  SignedParts parts{req.method,  path.value, rawQuery, req.host, req.Header("Content-Type"),
                    req.headers, req.body};
  auto account = trusted ? Result<std::string>(*trusted)
                         : VerifyAuthorization(req.Header("Authorization"), parts, svc_.keys);
  xlog.push_back(LogEntry("auth", start, account.err));
  if (account.err) return Reply::OfError(account.err);

  start = std::chrono::steady_clock::now();
  auto match = router_.Find(req.method, rawPath);
  if (match.err) return Reply::OfError(match.err);
  auto query = ParseQuery(rawQuery);
  if (query.err) return Reply::OfError(query.err);
  auto lock = svc_.store.Lock();
  Call call{svc_,
            svc_.store.state(),
            account.value,
            std::move(match.value.params),
            std::move(query.value),
            req.body};
  Result<Reply> r;
  try {
    r = match.value.route->handler(call);
  } catch (const std::exception& e) {
    r = InternalError(e.what());
  }
  // What a change did, also one refused half way, is put on disk; a change
  // that cannot be is undone and reported as failed.
  if (Reads(req.method)) {
    svc_.store.Forget();
  } else if (auto err = svc_.store.Save()) {
    svc_.store.Revert();
    if (!r.err) r = InternalError("the state was not saved: " + err.Text());
  }
  xlog.push_back(LogEntry(match.value.route->name, start, r.err));
  return r.err ? Reply::OfError(r.err) : std::move(r.value);
}

httpd::HttpResponse Controller::Handle(const httpd::HttpRequest& req) {
  std::string reqid(req.Header("X-Reqid"));
  if (reqid.empty()) reqid = NewRequestId();
  std::string_view target = req.target;
  size_t q = target.find('?');
  std::string_view rawPath = target.substr(0, q);
  std::string_view rawQuery = q == std::string_view::npos ? "" : target.substr(q + 1);
  std::vector<std::string> xlog;
  Reply reply;
  std::string account;
  if (svc_.opts.debug && AsAccount(rawPath, account)) {
    if (!svc_.keys.count(account)) {
      reply = Reply::OfError(InvalidArgs("unknown access key"));
    } else {
      reply = Dispatch(req, rawPath, rawQuery, &account, xlog);
    }
  } else if (svc_.opts.debug && rawPath.rfind("/debug/", 0) == 0) {
    reply = HandleDebug(svc_, req.method, rawPath, req.body);
    xlog.emplace_back("debug");
  } else {
    journal_.Record(
        {req.method, rawPath, rawQuery, req.Header("Content-Type"), req.body, &req.headers});
    reply = Dispatch(req, rawPath, rawQuery, nullptr, xlog);
  }
  return ToResponse(reply, reqid, xlog);
}

}  // namespace morva::zarnlocal
