#include "json/compact_time.h"

#include <utility>

namespace morva {

CompactTime CompactTime::Make(const Time& t, Name name) {
  CompactTime c;
  c.seconds_ = t.Unix();
  c.nanos_ = static_cast<uint32_t>(t.Nanosecond());
  c.name_ = name;
  c.offset_ = t.zone().offsetSeconds;
  return c;
}

CompactTime CompactTime::From(const Time& t) {
  const Zone& zone = t.zone();
  if (zone.abbreviation.empty()) return Make(t, kNone);
  if (zone == UTCZone()) return Make(t, kUTC);
  return Make(t, zone == LocalZoneAt(t.Unix()) ? kLocal : kNone);
}

Result<CompactTime> CompactTime::ParseRFC3339(std::string_view text) {
  Result<Time> t = Time::ParseRFC3339(text);
  if (t.err) return t.err;
  // A parsed zone has a name only where it is UTC's or the local zone's.
  const Zone& zone = t->zone();
  if (zone.abbreviation.empty()) return Make(*t, kNone);
  return Make(*t, zone == UTCZone() ? kUTC : kLocal);
}

Time CompactTime::ToTime() const {
  Zone zone;
  switch (name_) {
    case kUTC:
      zone = UTCZone();
      break;
    case kLocal:
      zone = LocalZoneAt(seconds_);
      break;
    default:
      zone.offsetSeconds = offset_;
      break;
  }
  return Time::FromUnix(seconds_, Nanosecond(), std::move(zone));
}

namespace json {

Error Codec<CompactTime>::Decode(Value& v, CompactTime& out, const Path* path) {
  if (v.IsNull()) return {};
  if (v.kind() != Kind::kString) return TypeError(v, "time", path);
  std::string text;
  if (Error err = v.ReadString(text)) return err;
  Result<CompactTime> t = CompactTime::ParseRFC3339(text);
  if (t.err) return t.err;
  out = *t;
  return {};
}

}  // namespace json
}  // namespace morva
