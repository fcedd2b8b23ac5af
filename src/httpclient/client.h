// An HTTP client over a chain of transports. Redirects are followed here,
// above the chain, so every redirected request passes through the whole
// chain again (and is signed again by a signing transport).
#pragma once

#include <memory>

#include "http/message.h"

namespace morva::httpclient {

class Client {
 public:
  // A null transport means the process-wide default transport.
  explicit Client(std::shared_ptr<http::Transport> transport = nullptr)
      : transport_(std::move(transport)) {}

  // The first transport of the chain, or null when the default is used.
  http::Transport* transport() const { return transport_.get(); }

  // Sends req and follows up to 10 redirects. req is updated in place to
  // each redirected request, so a canceler finds it at the same address.
  // A Location is resolved against the URL it answered, without its "."
  // and ".." segments. A redirect is followed only to the origin (scheme,
  // host, port) it came from, or from http to https on the same host,
  // without the credentials headers; one from https to http or to another
  // origin fails the request. A 307 or 308 sends the same method and body
  // again when the body is in memory (http::SeekableCloser); to a request
  // with any other body it is returned as it is. There is no overall time
  // limit.
  Result<http::ResponsePtr> Do(http::Request& req) const;

 private:
  std::shared_ptr<http::Transport> transport_;
};

}  // namespace morva::httpclient
