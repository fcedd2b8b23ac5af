#include "auth/seekable.h"

#include <algorithm>
#include <memory>

#include "base/io.h"

namespace morva::auth {

const Error ErrNoBody = NewError("no body");
const Error ErrTooLargeBody = NewError("too large body");

namespace {

// The captured bytes, closing the body they were read from.
class readCloser final : public http::SeekableCloser {
 public:
  readCloser(std::string data, std::unique_ptr<http::Body> closer)
      : reader_(std::move(data)), closer_(std::move(closer)) {}
  std::string_view Bytes() const override { return reader_.Bytes(); }
  Error SeekToBegin() override { return reader_.SeekToBegin(); }
  Result<size_t> Read(char* buf, size_t n) override { return reader_.Read(buf, n); }
  Error Close() override { return closer_->Close(); }

 private:
  http::Reader reader_;
  std::unique_ptr<http::Body> closer_;
};

// Bytes already read, then the rest of the body they came from.
class readCloser2 final : public http::Body {
 public:
  readCloser2(std::string head, std::unique_ptr<http::Body> rest)
      : head_(std::move(head)), rest_(std::move(rest)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (n == 0 || head_.Len() == 0) return rest_->Read(buf, n);
    return head_.Read(buf, n);
  }
  Error Close() override { return rest_->Close(); }

 private:
  http::Reader head_;
  std::unique_ptr<http::Body> rest_;
};

// Reads until out holds want bytes or the body ends; a body that ends
// early is not an error here.
Error ReadUpTo(http::Body& body, std::string& out, size_t want) {
  constexpr size_t kChunk = 64 * 1024;
  constexpr int kMaxEmptyReads = 100;
  int empty = 0;
  while (out.size() < want) {
    size_t n = std::min(kChunk, want - out.size());
    size_t at = out.size();
    out.resize(at + n);
    auto got = body.Read(out.data() + at, n);
    out.resize(at + std::min(*got, n));
    if (got.err.Is(ErrEOF)) return {};
    if (got.err) return got.err;
    // A body that keeps answering nothing would otherwise hold us forever.
    empty = *got == 0 ? empty + 1 : 0;
    if (empty == kMaxEmptyReads) return NewError("multiple Read calls return no data or error");
  }
  return {};
}

}  // namespace

Result<std::string> ReadAll(http::Request& req) {
  if (req.contentLength > MaxBodyLength) return ErrTooLargeBody;
  if (req.contentLength == 0) return ErrNoBody;
  if (!req.body) return ErrNoBody;
  std::string data;
  if (req.contentLength > 0) {
    data.reserve(static_cast<size_t>(req.contentLength));
    if (Error err = ReadUpTo(*req.body, data, static_cast<size_t>(req.contentLength))) return err;
    if (data.size() < static_cast<size_t>(req.contentLength)) return ErrUnexpectedEOF;
    return data;
  }
  const auto limit = static_cast<size_t>(MaxBodyLength);
  if (Error err = ReadUpTo(*req.body, data, limit + 1)) return err;
  if (data.size() > limit) {
    req.body = std::make_unique<readCloser2>(std::move(data), std::move(req.body));
    return ErrTooLargeBody;
  }
  return data;
}

Result<http::SeekableCloser*> New(http::Request& req) {
  if (!req.body) return ErrNoBody;
  // A body already in memory is held to the same limit as one that is read.
  if (auto* seekable = dynamic_cast<http::SeekableCloser*>(req.body.get())) {
    if (seekable->Bytes().size() > static_cast<size_t>(MaxBodyLength)) return ErrTooLargeBody;
    return seekable;
  }
  auto data = ReadAll(req);
  if (data.err) return data.err;
  auto body = std::make_unique<readCloser>(std::move(*data), std::move(req.body));
  http::SeekableCloser* view = body.get();
  req.body = std::move(body);
  return view;
}

}  // namespace morva::auth
