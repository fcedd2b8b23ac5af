#include "credentials/key_text.h"

#include <cstdio>

#include "credentials/env_keys.h"

namespace morva::credentials {
namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

Error check(const char* name, const std::string& key, KeyTextError::When when) {
  for (unsigned char c : key) {
    if (isControl(c)) return MakeError<KeyTextError>(name, c, when);
  }
  return {};
}

}  // namespace

std::string KeyTextError::Error() const {
  char code[8];
  std::snprintf(code, sizeof code, "0x%02x", byte);
  std::string what = " holds a control character (" + std::string(code) + "); keys are plain text";
  switch (when) {
    case When::Saving:
      return key + what + ", nothing was stored";
    case When::Loading:
      return "the stored " + key + what;
    case When::FromEnvironment:
      break;
  }
  const char* variable = key == "access key" ? kAccessKeyVariable : kSecretKeyVariable;
  return "the " + key + " of " + variable + what;
}

Error CheckKeyText(const std::string& accessKey, const std::string& secretKey,
                   KeyTextError::When when) {
  if (Error err = check("access key", accessKey, when)) return err;
  return check("secret key", secretKey, when);
}

}  // namespace morva::credentials
