// Request ids: 12 bytes (the process id, then the time in nanoseconds,
// both little-endian) in URL-safe base64, always 16 characters.
#pragma once

#include <cstdint>
#include <string>

namespace morva::xlog {

// The id of a process and an instant.
std::string encodeReqId(uint32_t pid, int64_t unixNanos);
// The id of this process now.
std::string defaultGenReqId();
// Every creator of a logger asks this for a new id; tests may replace it.
extern std::string (*genReqId)();

}  // namespace morva::xlog
