// What the platform transports share about the responses they hand out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "http/message.h"

namespace morva::httpclient {

// How error texts name a request: "Get \"http://h/p\"".
std::string OperationText(const http::Request& req);

// The body length a response states: 0 where HTTP allows no body (1xx,
// 204, 304, the answer to a HEAD), unknown when chunked or not stated.
int64_t ResponseContentLength(const http::Response& resp, const std::string& method);

// A response body reading from the exchange it owns; closing ends the
// exchange, aborting cancels it. Read and Close belong to one thread.
template <class Exchange>
class ExchangeBody final : public http::AbortableBody {
 public:
  explicit ExchangeBody(std::unique_ptr<Exchange> e) : e_(std::move(e)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (!e_) return Result<size_t>(0, NewError("http: read on closed response body"));
    return e_->Read(buf, n);
  }
  Error Close() override {
    std::lock_guard<std::mutex> lock(mu_);
    e_.reset();
    return {};
  }
  void Abort() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (e_) e_->Cancel();
  }

 private:
  std::mutex mu_;  // between Abort and Close
  std::unique_ptr<Exchange> e_;
};

}  // namespace morva::httpclient
