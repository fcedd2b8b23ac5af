// Keys are plain text. A control character in a key (a byte below 0x20,
// or 0x7f) would travel inside the "Authorization" header, where a line
// break ends the field and starts one of the key's choosing; the store
// neither writes such keys nor hands them out.
#pragma once

#include <string>

#include "base/error.h"

namespace morva::credentials {

class KeyTextError final : public ErrorValue {
 public:
  enum class When { Saving, Loading, FromEnvironment };
  KeyTextError(std::string key, unsigned char byte, When when)
      : key(std::move(key)), byte(byte), when(when) {}

  // "access key holds a control character (0x0d); keys are plain text,
  // nothing was stored", "the stored access key holds ..." when loading, or
  // "the access key of MORVACTL_ACCESS_KEY holds ..." from the environment.
  std::string Error() const override;

  std::string key;  // "access key" or "secret key"
  unsigned char byte;
  When when;
};

// A KeyTextError for the first control character of either key, or none.
Error CheckKeyText(const std::string& accessKey, const std::string& secretKey,
                   KeyTextError::When when);

}  // namespace morva::credentials
