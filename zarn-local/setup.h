// Building the service from the settings: keys, state, catalogue, seeds.
#pragma once

#include <memory>

#include "service.h"

namespace morva::zarnlocal {

// The pair used when no key file is given. Printed at start so that a
// user can log in with it.
inline constexpr const char* kDemoAccessKey = "ZLDEMOACCESSKEY00001";
inline constexpr const char* kDemoSecretKey = "zarn-local-demo-secret-key-0001";

Result<std::unique_ptr<Service>> MakeService(const Options& opts);

}  // namespace morva::zarnlocal
