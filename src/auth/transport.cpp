#include "auth/transport.h"

#include "auth/sign.h"
#include "base/base64.h"

namespace morva::auth {

Transport::Transport(Mac m, std::shared_ptr<http::Transport> inner)
    : mac_(std::move(m)), inner_(std::move(inner)) {}

Result<http::ResponsePtr> Transport::RoundTrip(http::Request& req) {
  auto digest = SignRequest(mac_.SecretKey, req);
  if (digest.err) return digest.err;
  if (!inner_) return NewError("kelvo transport: no transport to send through");
  req.header.Set("Authorization",
                 "Kelvo " + mac_.AccessKey + ":" + Base64Encode(kURLEncoding, *digest));
  return inner_->RoundTrip(req);
}

}  // namespace morva::auth
