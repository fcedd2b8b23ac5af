// Instants with the zone offset they were read or made in. Times read from
// the controller keep the offset their RFC 3339 text carried, so tables can
// show them as the controller sent them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morva {

struct Zone {
  int offsetSeconds = 0;     // east of UTC
  std::string abbreviation;  // "UTC", "CST"...; empty when the zone has none
  bool operator==(const Zone&) const = default;
};

inline Zone UTCZone() {
  return {0, "UTC"};
}
// The computer's local zone in effect at an instant.
Zone LocalZoneAt(int64_t unixSeconds);

class Time {
 public:
  // The zero time: 0001-01-01 00:00:00 UTC.
  Time();
  static Time FromUnix(int64_t seconds, int32_t nanos, Zone zone);
  // Now, in the computer's local zone.
  static Time Now();
  // Civil time in zone; fields are not normalised, the caller checks ranges.
  static Time FromCivil(int year, int month, int day, int hour, int minute, int second,
                        int32_t nanos, Zone zone);

  int64_t Unix() const { return seconds_; }
  int64_t UnixMilli() const { return seconds_ * 1000 + nanos_ / 1000000; }
  int32_t Nanosecond() const { return nanos_; }
  const Zone& zone() const { return zone_; }
  bool IsZero() const;
  bool Before(const Time& other) const;
  // The same instant shown in another zone.
  Time In(Zone zone) const { return FromUnix(seconds_, nanos_, std::move(zone)); }
  bool operator==(const Time& other) const = default;

  // "2006-01-02 15:04:05" in the time's own offset.
  std::string FormatDateTime() const;
  // "2006-01-02 15:04:05.999999999 -0700 MST": the fraction only when not
  // zero, trailing zeros dropped; the offset again where the zone has no
  // abbreviation.
  std::string String() const;
  // RFC 3339 with trailing fraction zeros dropped and "Z" for UTC.
  std::string FormatRFC3339() const;
  // Accepts an optional fraction of any length (kept to the nanosecond,
  // further digits dropped) and "Z" or +hh:mm.
  // "Z" gives the zone "UTC"; an offset equal to the local zone's offset at
  // that instant gives the local zone (with its abbreviation); any other
  // offset gives a zone without abbreviation.
  static Result<Time> ParseRFC3339(std::string_view text);

 private:
  int64_t seconds_;   // since 1970-01-01 00:00:00 UTC
  int32_t nanos_{0};  // 0..999999999
  Zone zone_;
};

}  // namespace morva
