#include "json/compact_time.h"

#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

namespace morva {
namespace {

// The named zones that times have been made in, each kept once at its
// place and never changed or dropped, so that a zone found stays valid
// without the lock. Each thread remembers the last zone it asked about:
// the times of one listing mostly share their zone.
class NamedZones {
 public:
  static NamedZones& Shared() {
    static NamedZones zones;
    return zones;
  }

  // The place of zone, given one if it has none; -1 when all are taken.
  int32_t PlaceOf(const Zone& zone) {
    thread_local const Zone* lastZone = nullptr;
    thread_local int32_t lastPlace = -1;
    if (lastZone != nullptr && *lastZone == zone) return lastPlace;
    std::lock_guard<std::mutex> lock(mu_);
    auto [at, added] = places_.try_emplace({zone.offsetSeconds, zone.abbreviation}, 0);
    if (added) {
      if (zones_.size() == static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        places_.erase(at);
        return -1;
      }
      at->second = static_cast<int32_t>(zones_.size());
      zones_.push_back(zone);
    }
    lastZone = &zones_[static_cast<size_t>(at->second)];
    lastPlace = at->second;
    return lastPlace;
  }

  const Zone& At(int32_t place) {
    thread_local const Zone* lastZone = nullptr;
    thread_local int32_t lastPlace = -1;
    if (place != lastPlace) {
      std::lock_guard<std::mutex> lock(mu_);
      lastZone = &zones_[static_cast<size_t>(place)];
      lastPlace = place;
    }
    return *lastZone;
  }

 private:
  std::mutex mu_;
  std::map<std::pair<int, std::string>, int32_t> places_;
  std::deque<Zone> zones_;  // elements stay where they are as it grows
};

}  // namespace

CompactTime CompactTime::From(const Time& t) {
  CompactTime c;
  c.seconds_ = t.Unix();
  c.nanos_ = static_cast<uint32_t>(t.Nanosecond());
  const Zone& zone = t.zone();
  if (zone == UTCZone()) return c;
  const int32_t place = zone.abbreviation.empty() ? -1 : NamedZones::Shared().PlaceOf(zone);
  if (place < 0) {
    c.kind_ = kUnnamed;
    c.zone_ = zone.offsetSeconds;
  } else {
    c.kind_ = kNamed;
    c.zone_ = place;
  }
  return c;
}

Result<CompactTime> CompactTime::ParseRFC3339(std::string_view text) {
  Result<Time> t = Time::ParseRFC3339(text);
  if (t.err) return t.err;
  return From(*t);
}

int CompactTime::offsetSeconds() const {
  switch (kind_) {
    case kUTC:
      return 0;
    case kUnnamed:
      return zone_;
    default:
      return NamedZones::Shared().At(zone_).offsetSeconds;
  }
}

Time CompactTime::ToTime() const {
  switch (kind_) {
    case kUTC:
      return Time::FromUnix(seconds_, Nanosecond(), UTCZone());
    case kUnnamed:
      return Time::FromUnix(seconds_, Nanosecond(), Zone{zone_, ""});
    default:
      return Time::FromUnix(seconds_, Nanosecond(), NamedZones::Shared().At(zone_));
  }
}

namespace json {

// Read as a Time is; null leaves the time as it was.
Error Codec<CompactTime>::Decode(Value& v, CompactTime& out, const Path* path) {
  if (v.IsNull()) return {};
  Time t;
  if (Error err = Codec<Time>::Decode(v, t, path)) return err;
  out = CompactTime::From(t);
  return {};
}

}  // namespace json
}  // namespace morva
