// The error of a connection that could not be made.
#pragma once

#include <string>

#include "base/error.h"
#include "platform/connect_error.h"

namespace morva::httpclient {

// Its text is the transport's; failure tells callers, such as the Docker
// client, what the system said.
class DialError final : public ErrorValue {
 public:
  DialError(std::string text, platform::ConnectFailure failure)
      : text_(std::move(text)), failure_(failure) {}
  std::string Error() const override { return text_; }
  platform::ConnectFailure failure() const { return failure_; }

 private:
  std::string text_;
  platform::ConnectFailure failure_;
};

}  // namespace morva::httpclient
