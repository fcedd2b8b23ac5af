// The credential pair that signs controller requests.
#pragma once

#include <string>

namespace morva::auth {

struct Mac {
  std::string AccessKey;  // sent in clear with every request
  std::string SecretKey;  // the HMAC key; never sent
};

}  // namespace morva::auth
