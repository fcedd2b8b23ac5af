/*
 * Speaks HTTP/1.1 over a byte stream, dialling a new one for each round trip. RoundTrip reads the
 * request body whole, sends head and body in one write, parses the answer's head and returns a
 * body that goes on reading from the same buffered connection. That body owns the connection, so
 * the stream lives on after RoundTrip returns. The table of flights, guarded by a mutex, lets
 * CancelRequest find the stream of a request and abort it from another thread.
 */
#include "docker/stream_transport_windows.h"

#include <charconv>
#include <cstring>

#include "base/io.h"

namespace morva::docker {
namespace {

// The connection with a read buffer, shared by the head parser and the
// body that outlives RoundTrip.
class Conn {
 public:
  explicit Conn(std::shared_ptr<Stream> s) : s_(std::move(s)) {}

  // Bytes up to and including "\n"; an error when the stream ends first.
  Result<std::string> ReadLine() {
    std::string line;
    for (;;) {
      // Refilling overwrites the buffer, so it may happen only when all of it has been handed out.
      if (begin_ == buf_.size()) {
        if (Error err = fill()) return err;
      }
      size_t nl = buf_.find('\n', begin_);
      // With "ab\ncd" in the buffer and begin_ at 0, nl is 2 and take is 3; "cd" stays for the
      // next call.
      size_t take = (nl == std::string::npos ? buf_.size() : nl + 1) - begin_;
      line.append(buf_, begin_, take);
      begin_ += take;
      if (nl != std::string::npos) return line;
      if (line.size() > 65536) return NewError("http: header line too long");
    }
  }
  // Up to n bytes; 0 at the end of the stream.
  Result<size_t> Read(char* out, size_t n) {
    // ReadLine may have buffered bytes beyond the line it returned, such as the start of the body;
    // they must go out before the stream is read again.
    if (begin_ < buf_.size()) {
      size_t take = std::min(n, buf_.size() - begin_);
      std::memcpy(out, buf_.data() + begin_, take);
      begin_ += take;
      return take;
    }
    return s_->Read(out, n);
  }

 private:
  Error fill() {
    buf_.resize(16384);
    begin_ = 0;
    Result<size_t> n = s_->Read(buf_.data(), buf_.size());
    // On failure the buffer is left empty with begin_ at 0, so stale bytes are not taken for data.
    buf_.resize(n.err ? 0 : *n);
    if (n.err) return n.err;
    if (*n == 0) return ErrUnexpectedEOF;
    return {};
  }

  std::shared_ptr<Stream> s_;
  std::string buf_;
  size_t begin_ = 0;
};

// A response body in one of the three framings: a stated length, chunks,
// or everything until the daemon closes the connection.
class StreamBody final : public http::Body {
 public:
  StreamBody(std::unique_ptr<Conn> conn, int64_t length, bool chunked)
      : conn_(std::move(conn)), left_(length), chunked_(chunked) {}

  Result<size_t> Read(char* buf, size_t n) override {
    if (!conn_) return Result<size_t>(0, NewError("http: read on closed response body"));
    if (done_) return Result<size_t>(0, ErrEOF);
    // Between chunks left_ is 0, which is also its starting value for a chunked body, so the first
    // read begins with a size line.
    if (chunked_ && left_ == 0) {
      if (Error err = nextChunk()) return Result<size_t>(0, err);
      if (done_) return Result<size_t>(0, ErrEOF);
    }
    if (left_ == 0) {
      done_ = true;
      return Result<size_t>(0, ErrEOF);
    }
    // Never asks for more than the current chunk or stated length holds: with 10 bytes left and
    // room for 4096 it asks for 10, which keeps the chunk's line end out of the data.
    size_t want = left_ > 0 ? static_cast<size_t>(std::min<int64_t>(left_, n)) : n;
    Result<size_t> got = conn_->Read(buf, want);
    if (got.err) return got;
    if (*got == 0) {
      done_ = true;
      // A closed connection is the normal end only when no length was known; otherwise the body
      // was cut short.
      return Result<size_t>(0, left_ < 0 ? ErrEOF : ErrUnexpectedEOF);
    }
    if (left_ > 0) left_ -= static_cast<int64_t>(*got);
    // The line end after a chunk is consumed together with its last byte, so that the next read
    // finds a size line. If that fails, the bytes already read are returned along with the error.
    if (chunked_ && left_ == 0) {
      if (Error err = endOfChunk()) return Result<size_t>(*got, err);
    }
    return got;
  }
  Error Close() override {
    conn_.reset();
    return {};
  }

 private:
  Error nextChunk() {
    Result<std::string> line = conn_->ReadLine();
    if (line.err) return line.err.Is(ErrUnexpectedEOF) ? ErrUnexpectedEOF : line.err;
    uint64_t size = 0;
    // Parsing stops at the first character that is no hex digit, so "1a;x\r\n" gives 26 and an
    // extension is ignored.
    auto [end, ec] = std::from_chars(line->data(), line->data() + line->size(), size, 16);
    if (ec != std::errc() || end == line->data()) return NewError("http: malformed chunk size");
    if (size == 0) {
      done_ = true;  // the trailer, if any, is left unread with the connection
      return {};
    }
    left_ = static_cast<int64_t>(size);
    return {};
  }
  Error endOfChunk() {
    Result<std::string> crlf = conn_->ReadLine();
    if (crlf.err) return crlf.err;
    if (*crlf != "\r\n" && *crlf != "\n") return NewError("http: malformed chunk end");
    return {};
  }

  std::unique_ptr<Conn> conn_;
  int64_t left_;  // -1: until the connection ends
  bool chunked_;
  bool done_ = false;
};

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

// Collects the whole request body in memory, since its size must be known for the Content-Length
// written before it. The request has no body afterwards.
Result<std::string> drain(http::Request& req) {
  std::string data;
  if (!req.body) return data;
  char buf[16384];
  Error failed;
  for (;;) {
    Result<size_t> n = req.body->Read(buf, sizeof buf);
    // Bytes are kept before the error is looked at, because a read may deliver both at once.
    data.append(buf, *n);
    if (n.err) {
      if (!n.err.Is(ErrEOF)) failed = n.err;
      break;
    }
  }
  // The request's body has been read whole (or failed, which is the
  // result): closing it only lets it go.
  IgnoreError(req.body->Close());
  req.body.reset();
  if (failed) return failed;
  return data;
}

std::string head(const http::Request& req, size_t bodySize) {
  std::string target = req.url.EscapedPath();
  if (target.empty()) target = "/";
  if (!req.url.rawQuery.empty()) target += "?" + req.url.rawQuery;
  std::string out = req.method + " " + target + " HTTP/1.1\r\nHost: " + req.url.host + "\r\n";
  for (const auto& [name, values] : req.header.entries()) {
    // These depend on the URL and on how the body is sent here, so the caller's values are dropped
    // to avoid contradicting the ones written by this function.
    if (name == "Host" || name == "Content-Length" || name == "Transfer-Encoding") continue;
    for (const std::string& v : values) out += name + ": " + v + "\r\n";
  }
  // A POST without a body still states "Content-Length: 0", while a GET without one states
  // nothing.
  if (bodySize > 0 || (req.method != "GET" && req.method != "HEAD")) {
    out += "Content-Length: " + std::to_string(bodySize) + "\r\n";
  }
  return out + "\r\n";
}

Result<http::ResponsePtr> readHead(Conn& conn, const std::string& method) {
  Result<std::string> status = conn.ReadLine();
  if (status.err) return status.err;
  auto resp = std::make_unique<http::Response>();
  // "HTTP/1.1 200 OK"
  if (status->rfind("HTTP/", 0) != 0 || status->size() < 12) {
    return NewError("http: malformed status line " + trim(*status));
  }
  auto [end, ec] = std::from_chars(status->data() + 9, status->data() + 12, resp->statusCode);
  if (ec != std::errc()) return NewError("http: malformed status line " + trim(*status));
  for (;;) {
    Result<std::string> line = conn.ReadLine();
    if (line.err) return line.err;
    std::string text = trim(*line);
    // Trimming removes the line end too, so the blank line closing the head becomes empty text.
    if (text.empty()) break;
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    resp->header.Add(text.substr(0, colon), trim(std::string_view(text).substr(colon + 1)));
  }
  int code = resp->statusCode;
  // These answers carry no body whatever their headers say; the 0 tells RoundTrip not to look at
  // Content-Length.
  if (method == "HEAD" || code / 100 == 1 || code == 204 || code == 304) resp->contentLength = 0;
  return resp;
}

}  // namespace

Result<http::ResponsePtr> StreamTransport::RoundTrip(http::Request& req) {
  Result<std::string> body = drain(req);
  // The body and the header fields are checked before dialling, so a bad request opens no
  // connection.
  if (body.err) return body.err;
  if (Error err = http::CheckFields(req.header)) return err;
  auto stream = dial_();
  if (stream.err) return stream.err;
  {
    std::lock_guard lock(mu_);
    // Registered before the first write, so that a cancellation can already interrupt the sending.
    flights_.emplace(&req, *stream);
  }
  // Erases only entries whose stream is gone. One still held by a returned body stays, so that
  // CancelRequest can also abort the reading of that body.
  struct Untrack {
    StreamTransport* t;
    const http::Request* key;
    ~Untrack() {
      std::lock_guard lock(t->mu_);
      auto [b, e] = t->flights_.equal_range(key);
      for (auto it = b; it != e;) it = it->second.expired() ? t->flights_.erase(it) : std::next(it);
    }
  } untrack{this, &req};

  if (Error err = (*stream)->Write(head(req, body->size()) + *body)) return err;
  auto conn = std::make_unique<Conn>(*stream);
  auto resp = readHead(*conn, req.method);
  if (resp.err) return resp.err;
  http::Response& r = **resp;
  bool chunked = r.header.Get("Transfer-Encoding").find("chunked") != std::string::npos;
  int64_t length = http::kUnknownLength;
  if (r.contentLength == 0) {
    length = 0;
  } else if (!chunked) {
    std::string text = r.header.Get("Content-Length");
    int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be a number that is not negative: "12a" or a missing header leaves the
    // length unknown, and the body then runs until the connection closes.
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && n >= 0)
      length = n;
  }
  r.contentLength = chunked ? http::kUnknownLength : length;
  r.body = std::make_unique<StreamBody>(std::move(conn), chunked ? 0 : length, chunked);
  return resp;
}

// Flights are keyed by the request's address, so this must be given the very object passed to
// RoundTrip, not a copy. Locking the entry keeps the stream alive during Abort; a stream already
// gone is skipped.
void StreamTransport::CancelRequest(const http::Request& req) {
  std::lock_guard lock(mu_);
  auto [b, e] = flights_.equal_range(&req);
  for (auto it = b; it != e; ++it) {
    if (auto s = it->second.lock()) s->Abort();
  }
}

}  // namespace morva::docker
