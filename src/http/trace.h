// A transport that traces the exchanges passing through it: for each one a
// block of text with the request line, the request's headers and the start
// of its body, the answer's status, headers and the start of its body, and
// the time taken. What a block shows of a header or of a JSON member is the
// owner's choice (TraceRules); the bytes that pass are never changed.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/message.h"

namespace morva::http {

// The most of each JSON body a block shows.
inline constexpr size_t kTraceBodyLimit = 2048;

struct TraceRules {
  // The value a block shows for a header (canonical name, value as sent);
  // null shows every value as it is.
  std::function<std::string(const std::string& name, const std::string& value)> showHeader;
  // Whether a block shows the string value of a JSON member as
  // "<redacted>", given the member's name as the body writes it (escapes
  // unresolved); null hides none.
  std::function<bool(std::string_view name)> hidesMember;
  // The id a block names its exchange by; null or empty for none.
  std::function<std::string(const Request&)> exchangeId;
  // Takes each block once the exchange is over, whole, ending in a newline.
  std::function<void(std::string_view block)> write;
};

// A block is written once the answer has been read to its end, has failed
// or has been closed, or at once when no answer came. A block looks like
//
//   * POST http://127.0.0.1:3214/v1/vexas
//   * request id: 4hAAAK3e0pDe9xgX
//   > Content-Type: application/json
//   >
//   > {"name":"demo"}
//   < 200
//   < Content-Type: application/json
//   <
//   < {}
//   * answered in 1.208ms, done in 1.315ms; 15 bytes sent, 2 received
//
// with control characters written as escapes, so that a peer cannot move
// the terminal's cursor. A body that is not JSON is counted, not shown.
class TraceTransport final : public Transport {
 public:
  TraceTransport(std::shared_ptr<Transport> inner, TraceRules rules);

  Result<ResponsePtr> RoundTrip(Request& req) override;
  Transport* NestedObject() override { return inner_.get(); }

 private:
  std::shared_ptr<Transport> inner_;
  std::shared_ptr<const TraceRules> rules_;
};

}  // namespace morva::http
