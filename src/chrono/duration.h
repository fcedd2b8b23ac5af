// Durations as Go-style texts: "1h30m", "90s", "1.5s", "850ms".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morva {

// "1m5s", "42.125s", "850ms", "1.5µs", "2h0m3.5s" or "0s".
std::string DurationString(std::chrono::nanoseconds d);

// A signed sequence of decimal numbers, each with an optional fraction and
// a unit (ns, us or µs, ms, s, m, h): "90s", "2m", "1h30m", "1.5h",
// "-300ms"; "0" alone needs no unit. Errors read
// `time: invalid duration "x"`, as do durations past about 292 years.
Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);

}  // namespace morva
