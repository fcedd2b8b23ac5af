// The RPC layer of controller calls: stamps each request with the request
// id of the context's logger and the client identification, sends it
// through the HTTP client, honours the context's cancellation and turns the
// answer into a decoded result or an ErrorInfo. No retries, no time limits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/context.h"
#include "base/error.h"
#include "http/message.h"
#include "httpclient/client.h"
#include "json/codec.h"
#include "rpc/error_info.h"
#include "rpc/target.h"
#include "xlog/xlog.h"

namespace morva::rpc {

// The default "User-Agent", fixed when the program is built.
extern const std::string UserAgent;

class Client {
 public:
  explicit Client(std::shared_ptr<httpclient::Client> http) : http_(std::move(http)) {}

  // Sets "X-Reqid" and, when empty, "User-Agent"; sends; collects the
  // answer's "X-Log" into the logger. A null ctx is the background context.
  // The caller owns the response and closes its body.
  Result<http::ResponsePtr> Do(ContextPtr ctx, http::Request& req) const;
  Result<http::ResponsePtr> DoRequest(const ContextPtr& ctx, std::string_view method,
                                      std::string_view url) const;
  Result<http::ResponsePtr> DoRequestWith(const ContextPtr& ctx, std::string_view method,
                                          std::string_view url, std::string_view bodyType,
                                          std::unique_ptr<http::Body> body,
                                          int64_t bodyLength) const;
  template <class T>
  Result<http::ResponsePtr> DoRequestWithJson(const ContextPtr& ctx, std::string_view method,
                                              std::string_view url, const T& value) const {
    return DoRequestWithEncoded(ctx, method, url, json::Marshal(value));
  }

  // HEAD, GET and DELETE go without a body; any other method with the form
  // content type and an empty body.
  Error Call(const ContextPtr& ctx, const Target& result, std::string_view method,
             std::string_view url) const;
  Error CallWith(const ContextPtr& ctx, const Target& result, std::string_view method,
                 std::string_view url, std::string_view bodyType, std::unique_ptr<http::Body> body,
                 int64_t bodyLength) const;
  template <class T>
  Error CallWithJson(const ContextPtr& ctx, const Target& result, std::string_view method,
                     std::string_view url, const T& value) const {
    return Finish(ctx, result, DoRequestWithJson(ctx, method, url, value));
  }

 private:
  Result<http::ResponsePtr> DoRequestWithEncoded(const ContextPtr& ctx, std::string_view method,
                                                 std::string_view url, std::string json) const;
  Result<http::ResponsePtr> SendCancellable(const ContextPtr& ctx, xlog::Logger& logger,
                                            http::RequestCanceler& c, http::Request& req) const;
  static Error Finish(const ContextPtr& ctx, const Target& result, Result<http::ResponsePtr> resp);

  std::shared_ptr<httpclient::Client> http_;
};

// Reads the answer into result (200 only is success) and always drains and
// closes the body.
Error CallRet(const ContextPtr& ctx, const Target& result, http::Response& resp);
// The ErrorInfo of an answer; always an error.
Error ResponseError(http::Response& resp);
// The error name and description of an error body: its "error" and "desc"
// strings, or the whole text as the name when it has no "error" string.
std::pair<std::string, std::string> parseError(http::Body& body);
// The first transport of the chain, descending through NestedObject, that
// can cancel a request in flight.
std::pair<http::RequestCanceler*, bool> GetRequestCanceler(http::Transport* t);

}  // namespace morva::rpc
