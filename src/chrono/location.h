// Named time zones from the system's zone database (TZif files), such as
// "Asia/Shanghai": the offset and abbreviation in effect at any instant,
// and civil times in the zone turned into instants.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "chrono/posix_tz.h"
#include "chrono/time.h"

namespace morva {

class Location {
 public:
  // "UTC" and "" give UTC; other names are looked up in the zone database.
  static Result<Location> Load(std::string_view name);
  // Reads the content of a TZif file.
  static Result<Location> FromTZif(std::string name, std::string_view data);
  // A zone that never changes, e.g. Fixed("CST", {8 * 3600, "CST"}).
  static Location Fixed(std::string name, Zone zone);

  // UTC.
  Location() : name_("UTC"), zones_{UTCZone()} {}
  const std::string& name() const { return name_; }

  Zone ZoneAt(int64_t unixSeconds) const;
  Time In(const Time& t) const { return t.In(ZoneAt(t.Unix())); }
  // The instant at which the zone's clocks show this civil time. A time
  // skipped or repeated by a clock change gets the offset of one side.
  Time FromCivil(int year, int month, int day, int hour, int minute, int second,
                 int32_t nanos) const;

 private:
  std::string name_;
  std::vector<Zone> zones_;
  std::vector<int64_t> transitions_;       // ascending, Unix seconds
  std::vector<uint8_t> transitionZones_;   // index into zones_ per transition
  size_t firstZone_ = 0;                   // in effect before any transition
  std::optional<chrono::PosixRule> rule_;  // after the last transition
};

}  // namespace morva
