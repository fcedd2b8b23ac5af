// Endpoints outside the API, served only with --debug and without
// authentication, for tests and benchmarks to set up what the tool cannot:
//   POST /debug/logs   {"access_key", "vexa", "verstr", "region", "count"}
//   POST /debug/images {"access_key", "name", "tag"}
//   GET  /debug/state  the whole state
//   ANY  /debug/as/AK/v1/...  the API request /v1/... made by account AK
// "access_key" names the account and defaults to the first key.
#pragma once

#include <string_view>

#include "service.h"

namespace morva::zarnlocal {

Reply HandleDebug(Service& svc, std::string_view method, std::string_view path,
                  std::string_view body);

}  // namespace morva::zarnlocal
