#include "credentials/env_keys.h"

#include <string>

#include "credentials/key_text.h"
#include "platform/process.h"

namespace morva::credentials {

Result<std::optional<DigestAuth>> KeysFromEnvironment(const EnvLookup& getenv) {
  using Keys = std::optional<DigestAuth>;
  std::string accessKey = getenv(kAccessKeyVariable);
  std::string secretKey = getenv(kSecretKeyVariable);
  if (accessKey.empty() && secretKey.empty()) return Keys();
  if (accessKey.empty() || secretKey.empty()) {
    const std::string set = accessKey.empty() ? kSecretKeyVariable : kAccessKeyVariable;
    const std::string missing = accessKey.empty() ? kAccessKeyVariable : kSecretKeyVariable;
    return NewError(set + " is set but " + missing + " is not: set both to use keys from " +
                    "the environment, or neither to use the stored ones");
  }
  if (Error err = CheckKeyText(accessKey, secretKey, KeyTextError::When::FromEnvironment)) {
    return err;
  }
  // The secret is in memory from here on, as when it is decrypted.
  platform::KeepOutOfCoreFiles();
  return Keys(DigestAuth{std::move(accessKey), std::move(secretKey)});
}

}  // namespace morva::credentials
