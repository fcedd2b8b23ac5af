// On Windows the platform's HTTP transport is the system's WinHTTP, in its
// asynchronous mode (so that a request can be cancelled at any step):
// HTTP/1.1 and HTTPS with the system's certificate store, the proxy
// variables (proxy.h) or else the user's proxy settings, connections
// kept alive by the sessions, the limits on connecting and on stalled
// exchanges of curl_transport.h.
#include <windows.h>
#include <winhttp.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "base/io.h"
#include "http/url.h"
#include "httpclient/curl_transport.h"
#include "httpclient/proxy.h"
#include "httpclient/response_body.h"
#include "httpclient/winhttp_proxy_windows.h"
#include "platform/wide_string_windows.h"

namespace morva::httpclient {

namespace {

std::string winhttpErrorText(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = n ? platform::Narrow(std::wstring_view(buf, n)) : "";
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? "WinHTTP error " + std::to_string(code) : text;
}

// One request in flight, in WinHTTP's asynchronous mode: each step is
// started and then awaited together with the cancel event, so a canceller
// only signals and the owner's wait returns at once. The owner alone
// closes the handles.
struct Flight {
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HINTERNET connect = nullptr;
  HINTERNET request = nullptr;
  // Set by the status callback before it signals done.
  DWORD error = 0;
  DWORD bytes = 0;

  ~Flight() {
    CloseHandle(done);
    CloseHandle(cancel);
  }
  // Ends the flight. The system may still report on the request until it
  // says the handle is closing, so the flight is deleted only then.
  static void Release(Flight* f) {
    if (f->connect) WinHttpCloseHandle(f->connect);
    if (f->request == nullptr) {
      delete f;
      return;
    }
    WinHttpCloseHandle(f->request);
  }
  void Cancel() { SetEvent(cancel); }
  bool Cancelled() const { return WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0; }
  // Waits for the step just started: false when it failed (error is set)
  // or the request was cancelled.
  bool Await() {
    HANDLE events[2] = {done, cancel};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) return false;
    return error == 0;
  }
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* f = reinterpret_cast<Flight*>(context);
  if (f == nullptr) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      delete f;
      return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      f->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      if (f->error == 0) f->error = ERROR_WINHTTP_INTERNAL_ERROR;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      f->error = 0;
      f->bytes = length;
      break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      f->error = 0;
      break;
    default:
      return;
  }
  SetEvent(f->done);
}

// The sessions (and with them the connection caches) are the process's,
// one per route, shared by every transport; so are the flights, found
// again by their request for cancelling.
struct Registry {
  std::mutex mu;
  std::map<Route, HINTERNET> sessions;
  std::multimap<const http::Request*, Flight*> flights;
};

Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

// The proxy is chosen when the session is opened: WinHTTP does not follow
// a proxy set on a request everywhere.
Result<HINTERNET> session(const Route& route) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  HINTERNET& s = r.sessions[route];
  if (s == nullptr) {
    s = WinHttpOpen(
        L"", route.access, route.proxy.empty() ? WINHTTP_NO_PROXY_NAME : route.proxy.c_str(),
        route.bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : route.bypass.c_str(), WINHTTP_FLAG_ASYNC);
    if (s == nullptr) return NewError("WinHttpOpen: " + winhttpErrorText(GetLastError()));
    WinHttpSetStatusCallback(
        s, onStatus, WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0);
  }
  return s;
}

void track(const http::Request* key, Flight* f) {
  std::lock_guard lock(registry().mu);
  registry().flights.emplace(key, f);
}

void untrack(const http::Request* key, const Flight* f) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto [begin, end] = r.flights.equal_range(key);
  for (auto it = begin; it != end; ++it) {
    if (it->second == f) {
      r.flights.erase(it);
      return;
    }
  }
}

class Exchange {
 public:
  // Takes the flight over from the moment it is tracked.
  Exchange(const http::Request& req, Flight* f) : key_(&req), op_(OperationText(req)), flight_(f) {}
  ~Exchange() {
    // Untracked first, so that no canceller can reach the flight once it
    // is released.
    untrack(key_, flight_);
    Flight::Release(flight_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // The error of a failed step: code when the call failed at once, else
  // what the status callback reported.
  Error Fail(const char* step, DWORD code = 0) const {
    if (flight_->Cancelled()) return NewError(op_ + ": request canceled");
    if (code == 0) code = flight_->error;
    return NewError(op_ + ": " + step + ": " + winhttpErrorText(code));
  }
  HINTERNET handle() const { return flight_->request; }
  Flight& flight() { return *flight_; }
  void Cancel() { flight_->Cancel(); }

  Result<size_t> Read(char* buf, size_t n) {
    if (ended_) return Result<size_t>(0, ErrEOF);
    DWORD want = static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n);
    if (flight_->Cancelled()) return Result<size_t>(0, Fail("read"));
    if (!WinHttpReadData(handle(), buf, want, nullptr)) {
      return Result<size_t>(0, Fail("read", GetLastError()));
    }
    if (!flight_->Await()) return Result<size_t>(0, Fail("read"));
    DWORD got = flight_->bytes;
    if (got == 0 && n > 0) {
      ended_ = true;
      if (expected_ >= 0 && received_ < expected_) return Result<size_t>(0, ErrUnexpectedEOF);
      return Result<size_t>(0, ErrEOF);
    }
    received_ += got;
    return static_cast<size_t>(got);
  }
  void Expect(int64_t length) { expected_ = length; }

 private:
  const http::Request* key_;
  std::string op_;
  Flight* flight_;
  bool ended_ = false;
  int64_t expected_ = http::kUnknownLength;
  int64_t received_ = 0;
};

// "Name: value" lines after the status line.
void parseHeaders(std::string_view raw, http::Header& out) {
  size_t pos = raw.find("\r\n");
  while (pos != std::string_view::npos && pos + 2 < raw.size()) {
    size_t start = pos + 2;
    pos = raw.find("\r\n", start);
    std::string_view line = raw.substr(start, pos == std::string_view::npos ? pos : pos - start);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    out.Add(line.substr(0, colon), std::string(value));
  }
}

// The whole request body: WinHTTP wants its length before sending, and the
// bodies of this program are small records.
Result<std::string> drainBody(http::Request& req) {
  std::string data;
  if (!req.body) return data;
  char buf[16384];
  for (;;) {
    Result<size_t> n = req.body->Read(buf, sizeof buf);
    data.append(buf, *n);
    if (n.err.Is(ErrEOF)) break;
    if (n.err) {
      IgnoreError(req.body->Close());  // the read's failure is the result
      req.body.reset();
      return n.err;
    }
  }
  IgnoreError(req.body->Close());  // read whole: closing only lets it go
  req.body.reset();
  return data;
}

Error sendHead(Exchange& ex, const http::Request& req, const std::string& body) {
  // The host as the URL writes it, as it is signed: WinHTTP would drop a
  // default port written out and a port's leading zeros.
  std::wstring headers = platform::Widen("Host: " + req.url.host + "\r\n");
  for (const auto& [name, values] : req.header.entries()) {
    if (name == "Host" || name == "Content-Length") continue;
    for (const std::string& v : values) headers += platform::Widen(name + ": " + v + "\r\n");
  }
  if (!WinHttpAddRequestHeaders(ex.handle(), headers.c_str(), static_cast<DWORD>(-1),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return ex.Fail("headers", GetLastError());
  }
  DWORD length = static_cast<DWORD>(body.size());
  auto context = reinterpret_cast<DWORD_PTR>(&ex.flight());
  if (!WinHttpSendRequest(ex.handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          length ? const_cast<char*>(body.data()) : WINHTTP_NO_REQUEST_DATA, length,
                          length, context)) {
    return ex.Fail("send", GetLastError());
  }
  if (!ex.flight().Await()) return ex.Fail("send");
  if (!WinHttpReceiveResponse(ex.handle(), nullptr)) return ex.Fail("receive", GetLastError());
  if (!ex.flight().Await()) return ex.Fail("receive");
  return {};
}

Result<http::ResponsePtr> readHead(Exchange& ex) {
  auto resp = std::make_unique<http::Response>();
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(ex.handle(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return ex.Fail("status", GetLastError());
  }
  resp->statusCode = static_cast<int>(status);
  size = 0;
  WinHttpQueryHeaders(ex.handle(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (size > 0 &&
      WinHttpQueryHeaders(ex.handle(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                          raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    raw.resize(size / sizeof(wchar_t));
    parseHeaders(platform::Narrow(raw), resp->header);
  }
  return resp;
}

// "host:port" of a proxy URL; WinHTTP takes the proxy's credentials
// separately.
std::string proxyServer(const std::string& proxy) {
  std::string_view rest = proxy;
  rest.remove_prefix(rest.find("://") + 3);
  rest = rest.substr(0, rest.find('/'));
  size_t at = rest.rfind('@');
  return std::string(at == std::string_view::npos ? rest : rest.substr(at + 1));
}

// The proxy variables decide when they name a proxy for the request's
// scheme; otherwise the user's proxy settings stand. Loopback hosts are
// always reached directly.
Route routeFor(const ProxyEnvironment& env, const http::Url& url) {
  std::string proxy = ProxyFor(env, url);
  if (!proxy.empty()) {
    return {WINHTTP_ACCESS_TYPE_NAMED_PROXY, platform::Widen(proxyServer(proxy)), L""};
  }
  if (env.ForScheme(url.scheme).empty() && !IsLoopbackHost(url.host)) return UserRoute(url);
  return {WINHTTP_ACCESS_TYPE_NO_PROXY, L"", L""};
}

// Resolving and connecting get the connect limit; each send and each
// receive, the head's included, the stall limit, so that a long answer
// that keeps arriving is never cut (WinHTTP's own receive limit is 30 s).
void setLimits(HINTERNET h, const TransportOptions& options) {
  int connect = static_cast<int>(options.connectTimeout.count());
  int stall = static_cast<int>(options.stallTimeout.count());
  WinHttpSetTimeouts(h, connect, connect, stall, stall);
  DWORD head = static_cast<DWORD>(stall);
  WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head, sizeof head);
}

Error openRequest(Flight& f, const http::Request& req, HINTERNET s,
                  const TransportOptions& options) {
  const http::Url& url = req.url;
  bool secure = url.scheme == "https";
  auto [host, portText] = http::SplitHostPort(url.host);
  // An empty port ("host:") is the default one; leading zeros count for
  // nothing.
  unsigned long number = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (!portText.empty()) number = std::strtoul(portText.c_str(), nullptr, 10);
  if (number > 65535) return NewError("invalid port \"" + portText + "\"");
  auto port = static_cast<INTERNET_PORT>(number);
  f.connect = WinHttpConnect(s, platform::Widen(host).c_str(), port, 0);
  if (f.connect == nullptr) return NewError("connect");
  std::string target = url.EscapedPath();
  if (target.empty()) target = "/";
  if (!url.rawQuery.empty()) target += "?" + url.rawQuery;
  // The path goes out exactly as the caller escaped it: it is signed.
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                (secure ? WINHTTP_FLAG_SECURE : 0);
  HINTERNET h = WinHttpOpenRequest(f.connect, platform::Widen(req.method).c_str(),
                                   platform::Widen(target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (h == nullptr) return NewError("open");
  // Redirects are the client's business, above the transport chain.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  setLimits(h, options);
  f.request = h;
  return {};
}

}  // namespace

CurlTransport::CurlTransport(TransportOptions options) : options_(std::move(options)) {
  if (!options_.proxies) options_.proxies = ProxyEnvironment::FromEnvironment();
}

CurlTransport::~CurlTransport() = default;

Result<http::ResponsePtr> CurlTransport::RoundTrip(http::Request& req) {
  const std::string& scheme = req.url.scheme;
  if (!options_.unixSocketPath.empty()) {
    return NewError(OperationText(req) + ": Unix sockets are not served by this transport");
  }
  if (scheme != "http" && scheme != "https") {
    return NewError("unsupported protocol scheme \"" + scheme + "\"");
  }
  Result<std::string> body = drainBody(req);
  if (body.err) return body.err;
  if (Error err = http::CheckFields(req.header)) {
    return NewError(OperationText(req) + ": " + err.Text());
  }
  auto s = session(routeFor(*options_.proxies, req.url));
  if (s.err) return s.err;

  auto* flight = new Flight();
  track(&req, flight);
  auto ex = std::make_unique<Exchange>(req, flight);
  if (Error err = openRequest(*flight, req, *s, options_))
    return ex->Fail(err.Text().c_str(), GetLastError());
  if (Error err = sendHead(*ex, req, *body)) return err;
  auto resp = readHead(*ex);
  if (resp.err) return resp.err;
  (*resp)->contentLength = ResponseContentLength(**resp, req.method);
  ex->Expect((*resp)->contentLength);
  (*resp)->body = std::make_unique<ExchangeBody<Exchange>>(std::move(ex));
  return resp;
}

void CurlTransport::CancelRequest(const http::Request& req) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto [begin, end] = r.flights.equal_range(&req);
  for (auto it = begin; it != end; ++it) it->second->Cancel();
}

void CurlTransport::CloseIdleConnections() {
  // The sessions keep WinHTTP's connections and close them with themselves.
}

std::shared_ptr<CurlTransport> DefaultTransport() {
  static const auto transport = std::make_shared<CurlTransport>();
  return transport;
}

}  // namespace morva::httpclient
