// The supervisor of the runtime the options name, over the daemon they
// name; none for the records runtime.
#pragma once

#include <memory>

#include "base/error.h"
#include "options.h"
#include "store.h"
#include "supervisor.h"

namespace morva::zarnlocal {

// A daemon that does not answer fails it, naming the daemon.
Result<std::unique_ptr<Supervisor>> MakeSupervisor(Store& store, const Options& opts);

}  // namespace morva::zarnlocal
