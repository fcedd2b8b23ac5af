// A time as plain bytes, for the records of listings that hold a great
// many: Time keeps its zone's name as a string, so a list of them cannot
// be copied as bytes when it grows. CompactTime keeps which name the zone
// has instead (UTC's, the local zone's at that instant, or none), which
// covers every time ParseRFC3339 gives, and shows and writes exactly as
// the Time it stands for.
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
  // The time t. A zone name other than "UTC" (at offset 0) or the local
  // zone's at that instant is dropped, as if t had been read from its
  // RFC 3339 text in a zone other than the local one.
  static CompactTime From(const Time& t);
  // The time RFC 3339 text gives, as Time::ParseRFC3339 reads it.
  static Result<CompactTime> ParseRFC3339(std::string_view text);

  Time ToTime() const;
  int64_t Unix() const { return seconds_; }
  int32_t Nanosecond() const { return static_cast<int32_t>(nanos_); }
  int offsetSeconds() const { return offset_; }
  bool operator==(const CompactTime&) const = default;

  // As Time's forms of the same names.
  std::string FormatDateTime() const { return ToTime().FormatDateTime(); }
  std::string String() const { return ToTime().String(); }
  std::string FormatRFC3339() const { return ToTime().FormatRFC3339(); }

 private:
  enum Name : uint32_t { kUTC, kLocal, kNone };
  static CompactTime Make(const Time& t, Name name);

  int64_t seconds_ = -62135596800;  // 0001-01-01 00:00:00 UTC
  uint32_t nanos_ : 30 = 0;
  uint32_t name_ : 2 = kUTC;
  int32_t offset_ = 0;  // east of UTC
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
