// Keys a command takes from its environment in place of the credential
// file, as a CI pipeline hands them over: neither written to disk nor shown
// in the process list, as `login -p` would.
#pragma once

#include <optional>

#include "base/error.h"
#include "credentials/store.h"

namespace morva::credentials {

inline constexpr char kAccessKeyVariable[] = "MORVACTL_ACCESS_KEY";
inline constexpr char kSecretKeyVariable[] = "MORVACTL_SECRET_KEY";

// The keys of the two variables when both are set and not empty; none when
// both are unset or empty (an empty value counts as unset). One without the
// other is an error naming both, and a key holding a control character is
// refused as a stored one is (a KeyTextError). The variables are getenv's.
Result<std::optional<DigestAuth>> KeysFromEnvironment(
    const EnvLookup& getenv = ProcessEnvironment());

}  // namespace morva::credentials
