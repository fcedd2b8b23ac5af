// Helpers of the engine API operations built on Client::Do and Open.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "docker/client.h"
#include "json/codec.h"

namespace morva::docker {

// A request whose form is the same at every version.
Client::CallAt AtEveryVersion(Client::Call call);

Client::Call MakeCall(std::string method, std::string path, Client::Call::Query query = {},
                      std::string body = {});

// {"label":{"k=v":true,"k2":true}}: a label with an empty value matches any.
std::string LabelFilter(const std::map<std::string, std::string>& labels);

// A time as the daemon's since and until take it: Unix seconds with a
// fraction ("1798941600.500000000").
std::string UnixSecondsText(double seconds);

// An answer decoded as T; what names it in the error of a body that is not.
template <class T>
Result<T> DecodeAnswer(std::string_view what, const Result<std::string>& body) {
  if (body.err) return body.err;
  T out{};
  if (Error err = json::Unmarshal(*body, out)) {
    return NewError("cannot decode " + std::string(what) + " from the daemon: " + err.Text());
  }
  return out;
}

}  // namespace morva::docker
