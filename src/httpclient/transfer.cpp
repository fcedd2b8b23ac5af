#include "httpclient/transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/io.h"
#include "chrono/duration.h"
#include "httpclient/dial_error.h"

namespace morva::httpclient {
namespace {

const Error ErrRequestCanceled = NewError("request canceled");

constexpr long kReceiveBuffer = 256 << 10;

std::string_view Trim(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

bool SendsBodyByDefault(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

Pool::~Pool() {
  CloseIdle();
}

void Pool::CloseIdle() {
  std::vector<Conn> idle;
  {
    std::lock_guard<std::mutex> lock(mu_);
    idle.swap(idle_);
  }
  for (Conn& c : idle) {
    api_->easy_cleanup(c.easy);
    api_->multi_cleanup(c.multi);
  }
}

Result<Conn> Pool::Take(const CurlLibrary& api) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    api_ = &api;
    if (!idle_.empty()) {
      Conn c = idle_.back();
      idle_.pop_back();
      return c;
    }
  }
  Conn c{api.easy_init(), api.multi_init()};
  if (c.easy == nullptr || c.multi == nullptr) {
    if (c.easy) api.easy_cleanup(c.easy);
    if (c.multi) api.multi_cleanup(c.multi);
    return NewError("cannot create an HTTP connection handle");
  }
  return c;
}

void Pool::Give(Conn conn) {
  std::unique_lock<std::mutex> lock(mu_);
  if (idle_.size() < kMaxIdle) {
    idle_.push_back(conn);
    return;
  }
  lock.unlock();
  api_->easy_cleanup(conn.easy);
  api_->multi_cleanup(conn.multi);
}

void Pool::Register(const http::Request* key, Transfer* t) {
  std::lock_guard<std::mutex> lock(mu_);
  flights_.emplace(key, t);
}

void Pool::Unregister(const http::Request* key, Transfer* t) {
  std::lock_guard<std::mutex> lock(mu_);
  auto [first, last] = flights_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == t) {
      flights_.erase(it);
      return;
    }
  }
}

void Pool::Cancel(const http::Request* key) {
  // Under the lock: a registered transfer is not destroyed meanwhile.
  std::lock_guard<std::mutex> lock(mu_);
  auto [first, last] = flights_.equal_range(key);
  for (auto it = first; it != last; ++it) it->second->Cancel();
}

Transfer::Transfer(const CurlLibrary& api, std::shared_ptr<Pool> pool, Conn conn)
    : api_(api), pool_(std::move(pool)), conn_(conn) {}

Transfer::~Transfer() {
  if (key_ != nullptr) pool_->Unregister(key_, this);
  if (paused_) {
    // libcurl hands over what it held back before the handle goes.
    discarding_ = true;
    api_.easy_pause(conn_.easy, CURLPAUSE_CONT);
  }
  if (added_) api_.multi_remove_handle(conn_.multi, conn_.easy);
  // Nothing may point into this object once the handle is pooled again.
  api_.easy_reset(conn_.easy);
  pool_->Give(conn_);
  if (headers_ != nullptr) api_.slist_free_all(headers_);
  if (upload_) IgnoreError(upload_->Close());  // the exchange is over either way
}

Error Transfer::Begin(http::Request& req, const TransferOptions& options) {
  op_ = OperationText(req);
  if (Error err = Configure(req, options)) return err;
  key_ = &req;
  pool_->Register(key_, this);
  if (api_.multi_add_handle(conn_.multi, conn_.easy) != CURLM_OK) {
    return Wrap("cannot start the request");
  }
  added_ = true;
  RunUntil([this] { return headDone_; });
  if (!headDone_ && err_) return err_;
  return {};
}

Error Transfer::Configure(http::Request& req, const TransferOptions& options) {
  CURL* e = conn_.easy;
  api_.easy_setopt(e, CURLOPT_URL, req.url.String().c_str());
  // The path goes out as it is signed: "." and ".." segments included.
  api_.easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  api_.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  api_.easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  api_.easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  // Name resolution, TCP and the TLS handshake together.
  api_.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  stallTimeout_ = options.stallTimeout;
  api_.easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  api_.easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf_);
  api_.easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  api_.easy_setopt(e, CURLOPT_HEADERDATA, this);
  // Large answers arrive in large pieces rather than 16 KiB at a time,
  // each with its own round of polling.
  api_.easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  api_.easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
  api_.easy_setopt(e, CURLOPT_WRITEDATA, this);
  unixSocketPath_ = options.unixSocketPath;
  if (!unixSocketPath_.empty()) {
    api_.easy_setopt(e, CURLOPT_UNIX_SOCKET_PATH, unixSocketPath_.c_str());
  }
  // Both are always given, so that libcurl does not read the proxy
  // variables itself: "" is a direct connection, and no host is excepted
  // from a proxy chosen here.
  api_.easy_setopt(e, CURLOPT_PROXY, options.proxy.c_str());
  api_.easy_setopt(e, CURLOPT_NOPROXY, "");
  // An http proxy is given the URL as written, a default port included,
  // since it may take the Host it sends on from there.
  if (req.url.scheme == "http" && options.proxy.rfind("http", 0) == 0) {
    api_.easy_setopt(e, CURLOPT_REQUEST_TARGET, req.url.String().c_str());
  }
  if (!options.trust.file.empty()) api_.easy_setopt(e, CURLOPT_CAINFO, options.trust.file.c_str());
  if (!options.trust.dir.empty()) api_.easy_setopt(e, CURLOPT_CAPATH, options.trust.dir.c_str());
  if (req.body && req.contentLength != 0) upload_ = std::move(req.body);
  SetMethod(req);
  return SetHeaders(req);
}

void Transfer::SetMethod(const http::Request& req) {
  CURL* e = conn_.easy;
  if (req.method == "HEAD") {
    api_.easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (upload_ || SendsBodyByDefault(req.method)) {
    api_.easy_setopt(e, CURLOPT_POST, 1L);
    if (upload_) {
      api_.easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::OnRead);
      api_.easy_setopt(e, CURLOPT_READDATA, this);
      // An unstated length is sent chunked.
      api_.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.contentLength));
    } else {
      api_.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      api_.easy_setopt(e, CURLOPT_POSTFIELDS, "");
    }
    if (req.method != "POST") api_.easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else {
    api_.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (req.method != "GET") api_.easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
}

Error Transfer::SetHeaders(const http::Request& req) {
  const http::Header& h = req.header;
  if (Error err = http::CheckFields(h)) return Wrap(err.Text());
  std::vector<std::string> lines;
  // The host as the URL writes it, as it is signed: libcurl would drop a
  // default port written out and a port's leading zeros.
  if (!req.url.host.empty()) lines.push_back("Host: " + req.url.host);
  for (const auto& [name, values] : h.entries()) {
    if (name == "Content-Length" || name == "Transfer-Encoding" || name == "Host") continue;
    for (const std::string& v : values) {
      // "Name;" is how libcurl sends a header with an empty value.
      std::string line = name;
      line += v.empty() ? ";" : ": ";
      line += v;
      lines.push_back(std::move(line));
    }
  }
  // Drop what libcurl would add on its own: every header sent is the
  // caller's, and the body goes out without waiting for 100 Continue.
  if (!h.Has("Accept")) lines.emplace_back("Accept:");
  if (!h.Has("Expect")) lines.emplace_back("Expect:");
  if (!h.Has("Content-Type")) lines.emplace_back("Content-Type:");
  for (const std::string& line : lines) {
    curl_slist* next = api_.slist_append(headers_, line.c_str());
    if (next == nullptr) return Wrap("out of memory for request headers");
    headers_ = next;
  }
  api_.easy_setopt(conn_.easy, CURLOPT_HTTPHEADER, headers_);
  return {};
}

void Transfer::HeaderLine(std::string_view line) {
  if (headDone_) return;  // trailers
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line: an interim 1xx answer came before.
    header_ = http::Header();
    size_t sp = line.find(' ');
    status_ =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return;
  }
  std::string_view t = Trim(line);
  if (t.empty()) {
    if (status_ >= 200) headDone_ = true;
    return;
  }
  size_t colon = t.find(':');
  if (colon == std::string_view::npos) return;
  header_.Add(http::Header::CanonicalKey(Trim(t.substr(0, colon))),
              std::string(Trim(t.substr(colon + 1))));
}

size_t Transfer::OnHeader(char* data, size_t size, size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  t->moved_ += size * n;
  t->HeaderLine(std::string_view(data, size * n));
  return size * n;
}

size_t Transfer::OnWrite(char* data, size_t size, size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  size_t len = size * n;
  if (t->discarding_) return len;
  // A peer faster than the reader is held back once a piece waits here
  // beyond the reader's room. libcurl reads the socket in a loop of up to
  // a hundred pieces of kReceiveBuffer, which would otherwise pile up here
  // (tens of MB) while the reader takes a little of it.
  const bool room = t->direct_ != nullptr && t->directLen_ < t->directCap_;
  if (!room && t->buf_.size() - t->off_ >= static_cast<size_t>(kReceiveBuffer)) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t->moved_ += len;
  size_t direct = 0;
  if (t->direct_ != nullptr) {
    direct = std::min(len, t->directCap_ - t->directLen_);
    std::memcpy(t->direct_ + t->directLen_, data, direct);
    t->directLen_ += direct;
  }
  t->buf_.append(data + direct, len - direct);
  return len;
}

size_t Transfer::OnRead(char* buf, size_t size, size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  for (;;) {
    auto r = t->upload_->Read(buf, size * n);
    if (r.err && !r.err.Is(ErrEOF)) {
      t->uploadErr_ = r.err;
      return CURL_READFUNC_ABORT;
    }
    t->moved_ += r.value;
    if (r.value > 0 || r.err) return r.value;
  }
}

// A stall is counted only while the transfer is driven: time the reader
// spends elsewhere is not the peer's silence.
template <class Stop>
void Transfer::RunUntil(Stop stop) {
  using Clock = std::chrono::steady_clock;
  uint64_t seen = moved_;
  Clock::time_point quietSince = Clock::now();
  while (!done_ && !stop()) {
    if (cancelled_.load()) {
      Finish(Wrap(ErrRequestCanceled.Text()));
      return;
    }
    int running = 0;
    if (api_.multi_perform(conn_.multi, &running) != CURLM_OK) {
      Finish(Wrap("the transfer engine failed"));
      return;
    }
    CollectDone();
    if (done_ || stop()) return;
    Clock::time_point now = Clock::now();
    if (moved_ != seen) {
      seen = moved_;
      quietSince = now;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(stallTimeout_ - (now - quietSince));
    if (left.count() <= 0) {
      Finish(Wrap("nothing sent or received for " + DurationString(stallTimeout_)));
      return;
    }
    // Returns early when Cancel wakes the multi handle.
    int wait = static_cast<int>(std::min<int64_t>(1000, left.count()));
    api_.multi_poll(conn_.multi, nullptr, 0, wait, nullptr);
  }
}

void Transfer::CollectDone() {
  int left = 0;
  while (CURLMsg* msg = api_.multi_info_read(conn_.multi, &left)) {
    if (msg->msg != CURLMSG_DONE || msg->easy_handle != conn_.easy) continue;
    CURLcode rc = msg->data.result;
    if (rc == CURLE_OK) {
      Finish({});
    } else if (rc == CURLE_ABORTED_BY_CALLBACK && uploadErr_) {
      Finish(Wrap(uploadErr_.Text()));
    } else if (rc == CURLE_PARTIAL_FILE && headDone_) {
      Finish(ErrUnexpectedEOF);
    } else if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_OPERATION_TIMEDOUT) {
      // The only time limit given to libcurl is the one on connecting.
      Finish(DialFailure(rc));
    } else {
      Finish(Wrap(errbuf_[0] != '\0' ? errbuf_ : api_.easy_strerror(rc)));
    }
    return;
  }
}

void Transfer::Finish(Error err) {
  if (added_) {
    // A connection left mid-transfer is closed; a finished one is kept.
    api_.multi_remove_handle(conn_.multi, conn_.easy);
    added_ = false;
  }
  done_ = true;
  err_ = std::move(err);
}

Error Transfer::DialFailure(CURLcode rc) const {
  long code = 0;
  api_.easy_getinfo(conn_.easy, CURLINFO_OS_ERRNO, &code);
  platform::ConnectFailure failure = rc == CURLE_OPERATION_TIMEDOUT
                                         ? platform::ConnectFailure::kTimedOut
                                         : platform::ConnectFailureOf(static_cast<int>(code));
  std::string why = errbuf_[0] != '\0' ? errbuf_ : api_.easy_strerror(rc);
  // libcurl words a socket file as a host on port 80.
  if (!unixSocketPath_.empty() && code != 0) {
    why = "dial unix " + unixSocketPath_ +
          ": connect: " + platform::ConnectErrorText(static_cast<int>(code));
  }
  return MakeError<DialError>(op_ + ": " + why, failure);
}

Error Transfer::Wrap(const std::string& why) const {
  return NewError(op_ + ": " + why);
}

size_t Transfer::TakeBuffered(char* buf, size_t n) {
  size_t len = std::min(n, buf_.size() - off_);
  std::memcpy(buf, buf_.data() + off_, len);
  off_ += len;
  if (off_ == buf_.size()) {
    buf_.clear();
    off_ = 0;
  }
  return len;
}

Result<size_t> Transfer::Read(char* buf, size_t n) {
  if (n == 0) return size_t{0};
  if (off_ < buf_.size()) return TakeBuffered(buf, n);
  if (!done_) {
    direct_ = buf;
    directCap_ = n;
    directLen_ = 0;
    if (paused_) {
      // What was held back arrives at once, into buf first.
      paused_ = false;
      api_.easy_pause(conn_.easy, CURLPAUSE_CONT);
    }
    RunUntil([this] { return directLen_ > 0 || off_ < buf_.size(); });
    direct_ = nullptr;
    if (directLen_ > 0) return directLen_;
    if (off_ < buf_.size()) return TakeBuffered(buf, n);
  }
  return Result<size_t>(0, err_ ? err_ : ErrEOF);
}

void Transfer::Cancel() {
  cancelled_.store(true);
  api_.multi_wakeup(conn_.multi);
}

}  // namespace morva::httpclient
