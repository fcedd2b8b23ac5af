// The controller operations the commands use (operations.def, whose
// names are written from the namespace morva, so that the list reads the
// same wherever it is spelt out): commands
// reach the controller through this interface only, which the controller
// API client implements and the tests' fake controller answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "records/records.h"

namespace morva::api {

using Ctx = const ContextPtr&;
using Name = const std::string&;

// An operation's parameters, the request context first.
#define MORVA_API_PARAMS(...) (::morva::api::Ctx ctx __VA_OPT__(, ) __VA_ARGS__)

class apiClient {
 public:
  virtual ~apiClient() = default;

#define MORVA_API_OPERATION(result, name, params, args) \
  virtual result name MORVA_API_PARAMS params const = 0;
#include "api/operations.def"
#undef MORVA_API_OPERATION
};

}  // namespace morva::api
