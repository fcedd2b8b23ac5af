#include "server.h"

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "auth.h"
#include "debug.h"
#include "wire.h"

namespace morva::zarnlocal {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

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
    case 404:
      return {"NotFound", "no such path"};
    case 400:
      return {"InvalidArgs", "the request is malformed"};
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

void WriteReply(httplib::Response& res, const Reply& reply, const std::string& reqid,
                const std::vector<std::string>& xlog) {
  res.status = reply.status;
  res.set_header("X-Reqid", reqid);
  for (const auto& e : xlog) res.set_header("X-Log", e);
  if (!reply.owner) return;
  // Large answers are sent from the shared text instead of copied.
  res.set_content_provider(reply.body.size(), reply.contentType,
                           [owner = reply.owner, body = reply.body](size_t offset, size_t length,
                                                                    httplib::DataSink& sink) {
                             return sink.write(body.data() + offset, length);
                           });
}

}  // namespace

std::string NewRequestId() {
  unsigned char bytes[12];
  auto pid = static_cast<uint32_t>(::getpid());
  auto ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(pid >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<unsigned char>(ns >> (8 * i));
  return Base64Url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

struct ControllerServer::Impl {
  Service& svc;
  Router router = ApiRouter();
  Journal journal;
  httplib::Server http;
  bool bound = false;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> finished{false};

  explicit Impl(Service& s) : svc(s) {}

  // `trusted` names the account of a request that needs no signature.
  Reply Dispatch(const httplib::Request& req, const Headers& headers, std::string_view rawPath,
                 std::string_view rawQuery, const std::string* trusted,
                 std::vector<std::string>& xlog);
  void Handle(const httplib::Request& req, httplib::Response& res);
  void Install();
};

Reply ControllerServer::Impl::Dispatch(const httplib::Request& req, const Headers& headers,
                                       std::string_view rawPath, std::string_view rawQuery,
                                       const std::string* trusted, std::vector<std::string>& xlog) {
  auto start = std::chrono::steady_clock::now();
  auto path = PercentDecode(rawPath, false);
  if (path.err) return Reply::OfError(path.err);
  std::string host = req.get_header_value("Host");
  std::string contentType = req.get_header_value("Content-Type");
  SignedParts parts{req.method, path.value, rawQuery, host, contentType, headers, req.body};
  auto account = trusted
                     ? Result<std::string>(*trusted)
                     : VerifyAuthorization(req.get_header_value("Authorization"), parts, svc.keys);
  xlog.push_back(LogEntry("auth", start, account.err));
  if (account.err) return Reply::OfError(account.err);

  start = std::chrono::steady_clock::now();
  auto match = router.Find(req.method, rawPath);
  if (match.err) return Reply::OfError(match.err);
  auto query = ParseQuery(rawQuery);
  if (query.err) return Reply::OfError(query.err);
  auto lock = svc.store.Lock();
  Call call{svc,
            svc.store.state(),
            account.value,
            std::move(match.value.params),
            std::move(query.value),
            req.body};
  // A change that cannot be put on disk is undone and reported as failed.
  std::optional<State> before;
  if (!Reads(req.method) && svc.store.persistent()) before = svc.store.state();
  Result<Reply> r;
  try {
    r = match.value.route->handler(call);
  } catch (const std::exception& e) {
    r = InternalError(e.what());
  }
  if (!r.err && before) {
    if (auto err = svc.store.Save()) {
      svc.store.state() = std::move(*before);
      r = InternalError("the state was not saved: " + err.Text());
    }
  }
  xlog.push_back(LogEntry(match.value.route->name, start, r.err));
  return r.err ? Reply::OfError(r.err) : std::move(r.value);
}

void ControllerServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
  std::string reqid = req.get_header_value("X-Reqid");
  if (reqid.empty()) reqid = NewRequestId();
  std::string_view target = req.target;
  size_t q = target.find('?');
  std::string_view rawPath = target.substr(0, q);
  std::string_view rawQuery = q == std::string_view::npos ? "" : target.substr(q + 1);
  Headers headers;
  for (const auto& [name, value] : req.headers) {
    // The HTTP library files the peer's addresses among the headers.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    headers.emplace_back(name, value);
  }
  std::vector<std::string> xlog;
  Reply reply;
  std::string account;
  if (svc.opts.debug && AsAccount(rawPath, account)) {
    if (!svc.keys.count(account)) {
      reply = Reply::OfError(InvalidArgs("unknown access key"));
    } else {
      reply = Dispatch(req, headers, rawPath, rawQuery, &account, xlog);
    }
  } else if (svc.opts.debug && rawPath.rfind("/debug/", 0) == 0) {
    reply = HandleDebug(svc, req.method, rawPath, req.body);
    xlog.push_back("debug");
  } else {
    journal.Record(
        {req.method, rawPath, rawQuery, req.get_header_value("Content-Type"), req.body, &headers});
    reply = Dispatch(req, headers, rawPath, rawQuery, nullptr, xlog);
  }
  WriteReply(res, reply, reqid, xlog);
}

void ControllerServer::Impl::Install() {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  // The library matches its decoded path, which may hold line ends.
  const std::string any = "[\\s\\S]*";
  http.Get(any, handler);
  http.Post(any, handler);
  http.Put(any, handler);
  http.Patch(any, handler);
  http.Delete(any, handler);
  http.Options(any, handler);
  http.set_payload_max_length(svc.opts.maxBodyBytes);
  // Answers the HTTP layer makes itself (too large a body, a request that
  // does not parse) get the controller's shape as well.
  http.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty() || res.has_header("X-Reqid"))
          return httplib::Server::HandlerResponse::Unhandled;
        std::string reqid = req.get_header_value("X-Reqid");
        res.set_header("X-Reqid", reqid.empty() ? NewRequestId() : reqid);
        res.set_header("X-Log", "http/" + std::to_string(res.status));
        auto [name, desc] = HttpLayerError(res.status);
        res.set_content(ErrorBody(name, desc), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_header("X-Reqid", NewRequestId());
        res.set_content(ErrorBody("InternalError", "the request failed"), "application/json");
      });
}

ControllerServer::ControllerServer(Service& svc) : impl_(std::make_unique<Impl>(svc)) {
  impl_->Install();
}

ControllerServer::~ControllerServer() = default;

Result<int> ControllerServer::Bind() {
  const Options& o = impl_->svc.opts;
  if (!o.journalFile.empty()) {
    if (auto err = impl_->journal.Open(o.journalFile)) return err;
  }
  int port = o.port;
  if (port == 0) {
    port = impl_->http.bind_to_any_port(o.address);
  } else if (!impl_->http.bind_to_port(o.address, port)) {
    port = -1;
  }
  if (port < 0) {
    return NewError("cannot listen on " + o.address + ":" + std::to_string(o.port));
  }
  impl_->bound = true;
  return port;
}

void ControllerServer::Run() {
  if (impl_->bound && !impl_->stopRequested) impl_->http.listen_after_bind();
  impl_->finished = true;
}

void ControllerServer::Stop() {
  impl_->stopRequested = true;
  // The server forgets a stop that comes before its accept loop runs, so
  // wait until it runs, or until Run has seen the request and returned.
  while (!impl_->http.is_running() && !impl_->finished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  impl_->http.stop();
}

}  // namespace morva::zarnlocal
