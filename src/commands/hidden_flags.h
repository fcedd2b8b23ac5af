// The flags beyond those help lists: offered by shell completion and the
// manual page, never by help.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/flags.h"

namespace morva::commands {

// Marks flag hidden from help, yet offered by completion.
cli::Flag& offeredHidden(cli::Flag& flag);

// The duration text holds for the flag named name ("--timeout"): above
// zero, in Go's form ("90s", "2m", "1h30m"); example is shown with a bad one.
Result<std::chrono::nanoseconds> flagDuration(std::string_view name, const std::string& text,
                                              std::string_view example);

}  // namespace morva::commands
