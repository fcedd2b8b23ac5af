// Bodies and an inner transport that record what the signer does to them.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/io.h"
#include "http/message.h"

namespace morva::auth::testing {

// A plain stream that hands out at most chunk bytes per read.
class StreamBody final : public http::Body {
 public:
  StreamBody(std::string data, bool* closed, size_t chunk = 7)
      : data_(std::move(data)), closed_(closed), chunk_(chunk) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (off_ >= data_.size()) return {0, ErrEOF};
    size_t count = std::min({n, chunk_, data_.size() - off_});
    std::memcpy(buf, data_.data() + off_, count);
    off_ += count;
    return count;
  }
  Error Close() override {
    if (closed_ != nullptr) *closed_ = true;
    return {};
  }

 private:
  std::string data_;
  size_t off_ = 0;
  bool* closed_;
  size_t chunk_;
};

inline std::string ReadBody(http::Body& body) {
  std::string out;
  char buf[4096];
  for (;;) {
    auto got = body.Read(buf, sizeof buf);
    out.append(buf, *got);
    if (got.err) return out;
  }
}

// Answers 200 and keeps the Authorization header and the body it was sent.
class RecordingTransport final : public http::Transport {
 public:
  Result<http::ResponsePtr> RoundTrip(http::Request& req) override {
    ++calls;
    authorization = req.header.Get("Authorization");
    body = req.body ? ReadBody(*req.body) : std::string();
    if (fail) return fail;
    auto resp = std::make_unique<http::Response>();
    resp->statusCode = 200;
    return resp;
  }
  int calls = 0;
  std::string authorization, body;
  Error fail;
};

}  // namespace morva::auth::testing
