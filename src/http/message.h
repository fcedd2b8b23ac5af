// HTTP requests, responses and the transport chain they travel through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "http/header.h"
#include "http/url.h"

namespace morva::http {

// A body stream. Read fills up to n bytes and returns how many; at the end
// of the stream it returns 0 with ErrEOF (base/io.h).
class Body {
 public:
  virtual ~Body() = default;
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  virtual Error Close() = 0;
};

// A body that another thread than its reader may abandon: a blocked or
// later Read fails. Abort is safe from any thread, also racing Close.
class AbortableBody : public Body {
 public:
  virtual void Abort() = 0;
};

// Content length meaning "not stated".
inline constexpr int64_t kUnknownLength = -1;

struct Request {
  std::string method = "GET";
  Url url;
  Header header;
  std::unique_ptr<Body> body;  // may be null: no body
  int64_t contentLength = 0;   // kUnknownLength when not stated
};

struct Response {
  int statusCode = 0;
  Header header;
  std::unique_ptr<Body> body;  // never null for a response from a transport
  int64_t contentLength = kUnknownLength;
};

using ResponsePtr = std::unique_ptr<Response>;

// A transport sends one request and returns its response. It may wrap an
// inner transport (NestedObject) and may be able to abandon a request in
// flight from another thread (RequestCanceler).
class Transport {
 public:
  virtual ~Transport() = default;
  virtual Result<ResponsePtr> RoundTrip(Request& req) = 0;
  // The wrapped transport, or null.
  virtual Transport* NestedObject() { return nullptr; }
};

class RequestCanceler {
 public:
  virtual ~RequestCanceler() = default;
  // Abandons req if it is in flight; a later or earlier call is harmless.
  virtual void CancelRequest(const Request& req) = 0;
};

// The first transport of the chain, from t down through NestedObject, that
// can cancel a request in flight; null when none can.
inline RequestCanceler* FindRequestCanceler(Transport* t) {
  for (; t != nullptr; t = t->NestedObject()) {
    if (auto* c = dynamic_cast<RequestCanceler*>(t)) return c;
  }
  return nullptr;
}

}  // namespace morva::http
