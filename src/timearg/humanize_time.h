// The log command's time bounds: typed as YYYYMMDDhhmmss (trailing fields
// may be left off) in the platform's home zone, sent as epoch milliseconds.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace morva::timearg {

// Milliseconds since 1970-01-01 00:00:00 UTC of text read in the zone
// "Asia/Shanghai". The text is completed with zeros (or cut) to fourteen
// characters first, so "20161017" is midnight of that day.
Result<int64_t> humanizeTime(std::string_view text);

}  // namespace morva::timearg
