// Reading request records the way the tool's decoder does (unknown members
// ignored, letter case of names forgiven, strict numbers), and the time
// texts of the answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "reply.h"

namespace morva::zarnlocal {

// The body as a JSON object; an empty body or null reads as {}. Anything
// else (malformed text, another kind of value) is an InvalidArgs refusal.
Result<Json> ParseObject(std::string_view body);

// The member of that name or, failing that, the first whose name differs
// only in letter case; nullptr when there is none.
const Json* Member(const Json& object, std::string_view name);

// Each reader leaves the target unchanged when the member is missing or
// null, and refuses a value of the wrong kind or range with InvalidArgs.
morva::Error ReadString(const Json& object, std::string_view name, std::string& out);
morva::Error ReadU32(const Json& object, std::string_view name, uint32_t& out);
morva::Error ReadI32(const Json& object, std::string_view name, int32_t& out);
morva::Error ReadU64(const Json& object, std::string_view name, uint64_t& out);
morva::Error ReadStrings(const Json& object, std::string_view name,
                         std::optional<std::vector<std::string>>& out);
morva::Error ReadEnv(const Json& object, std::string_view name, EnvMap& out);

// RFC 3339 text of an instant at a fixed offset from UTC: "Z" for offset
// 0, else +hh:mm. With fractionDigits below 0 the fraction of a second is
// written only when not zero, trailing zeros dropped; otherwise it has
// exactly that many digits (zeros below the nanosecond).
std::string FormatTime(Nanos t, int offsetMinutes, int fractionDigits = -1);
// The same with exactly three fractional digits, as log records carry it.
std::string FormatTimeMillis(int64_t ms, int offsetMinutes);
// Parses RFC 3339 text ("2017-06-01T08:00:00Z", "...T16:00:00.5+08:00").
Result<Nanos> ParseTime(std::string_view text);

Json EnvToJson(const EnvMap& env);

}  // namespace morva::zarnlocal
