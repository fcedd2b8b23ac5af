// The signing transport: signs every request that passes through it, then
// hands it to the transport it wraps.
#pragma once

#include <memory>

#include "auth/mac.h"
#include "http/message.h"

namespace morva::auth {

class Transport final : public http::Transport {
 public:
  Transport(Mac mac, std::shared_ptr<http::Transport> inner);

  // Sets "Authorization: Kelvo <AccessKey>:<signature>" (URL-safe base64
  // with padding) and sends through the wrapped transport. A request that
  // cannot be signed is not sent. Safe to call from several threads.
  Result<http::ResponsePtr> RoundTrip(http::Request& req) override;
  http::Transport* NestedObject() override { return inner_.get(); }

 private:
  const Mac mac_;
  std::shared_ptr<http::Transport> inner_;
};

}  // namespace morva::auth
