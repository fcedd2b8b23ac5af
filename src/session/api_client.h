// The controller operations the commands use: the interface of the
// controller API client (api/operations.h), through which alone commands
// reach the controller.
#pragma once

#include "api/operations.h"

namespace morva::commands {

using api::apiClient;
using api::LogRecordSink;

}  // namespace morva::commands
