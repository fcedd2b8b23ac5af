// A time as plain bytes, for the records of listings that hold a great
// many: Time keeps its zone's name as a string, so a list of them cannot
// be copied as bytes when it grows. CompactTime keeps a zone that has a
// name (other than UTC's) as its place among the named zones the process
// has seen, which are few (those of the local zone, for times read from
// RFC 3339 text), and shows and writes exactly as the Time it stands for.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "chrono/time.h"
#include "json/codec.h"

namespace morva {

class CompactTime {
 public:
  // The zero time, as Time's.
  CompactTime() = default;
  static CompactTime From(const Time& t);
  // The time RFC 3339 text gives, as Time::ParseRFC3339 reads it.
  static Result<CompactTime> ParseRFC3339(std::string_view text);

  Time ToTime() const;
  int64_t Unix() const { return seconds_; }
  int32_t Nanosecond() const { return static_cast<int32_t>(nanos_); }
  int offsetSeconds() const;
  // The same instant in the same zone (each zone has one form).
  bool operator==(const CompactTime&) const = default;

  // As Time's forms of the same names.
  std::string FormatDateTime() const { return ToTime().FormatDateTime(); }
  std::string String() const { return ToTime().String(); }
  std::string FormatRFC3339() const { return ToTime().FormatRFC3339(); }

 private:
  enum Kind : uint32_t { kUTC, kUnnamed, kNamed };

  int64_t seconds_ = -62135596800;  // 0001-01-01 00:00:00 UTC
  uint32_t nanos_ : 30 = 0;
  uint32_t kind_ : 2 = kUTC;
  // Unnamed: the offset east of UTC; named: the zone's place.
  int32_t zone_ = 0;
};

static_assert(std::is_trivially_copyable_v<CompactTime> && sizeof(CompactTime) == 16);

namespace json {

template <>
struct Codec<CompactTime> {
  static void Encode(Writer& w, const CompactTime& v) { w.String(v.FormatRFC3339()); }
  static bool IsEmpty(const CompactTime&) { return false; }
  static Error Decode(Value& v, CompactTime& out, const Path* path);
};

}  // namespace json
}  // namespace morva
