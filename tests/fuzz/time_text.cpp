// Time texts: RFC 3339 times of the controller's records (also read as the
// compact times of large listings), the log search's bounds typed as
// YYYYMMDDhhmmss, and the zone files and zone rules the bounds are read
// in. The first byte of an input picks which.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "chrono/location.h"
#include "chrono/posix_tz.h"
#include "chrono/time.h"
#include "json/compact_time.h"
#include "support.h"
#include "timearg/humanize_time.h"

namespace morva::fuzz {
namespace {

// A time written out reads back as the same instant in the same offset,
// and is written the same again.
void checkRFC3339(std::string_view text) {
  Result<Time> t = Time::ParseRFC3339(text);
  Result<CompactTime> compact = CompactTime::ParseRFC3339(text);
  Expect(compact.err.Text() == t.err.Text(), "a compact time fails as a time does",
         std::string(text));
  if (t.err) return;
  Expect(compact->ToTime() == *t && compact->String() == t->String(),
         "a compact time is the time it stands for", std::string(text));
  const std::string written = t->FormatRFC3339();
  Result<Time> again = Time::ParseRFC3339(written);
  Expect(again.ok(), "a written time reads", written + "\n" + Describe(again.err));
  Expect(again->Unix() == t->Unix() && again->Nanosecond() == t->Nanosecond() &&
             again->zone().offsetSeconds == t->zone().offsetSeconds,
         "a written time reads as itself", std::string(text) + "\n" + written);
  Expect(again->FormatRFC3339() == written, "a written time is written the same again", written);
}

// Since 1992 the zone has kept UTC+8 all year, so a bound's digits are the
// civil time of the instant it gives, shown at that offset.
void checkBound(std::string_view text) {
  Result<int64_t> millis = timearg::humanizeTime(text);
  if (millis.err) {
    Expect(millis.err.Text().starts_with("parsing time "), "a bad bound is named",
           millis.err.Text());
    return;
  }
  const std::string digits = (std::string(text) + "00000000000000").substr(0, 14);
  if (digits < "1992") return;
  int64_t seconds = *millis / 1000;
  Expect(*millis % 1000 == 0, "a bound is a whole second");
  const std::string shown = Time::FromUnix(seconds, 0, Zone{8 * 3600, "CST"}).FormatDateTime();
  char expected[32];
  std::snprintf(expected, sizeof expected, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s", digits.c_str(),
                digits.c_str() + 4, digits.c_str() + 6, digits.c_str() + 8, digits.c_str() + 10,
                digits.c_str() + 12);
  Expect(shown == expected, "a bound is the instant its digits show", shown + "\n" + expected);
}

// Instants across the years a zone could be asked about, the edges of the
// transitions included.
constexpr int64_t kProbes[] = {-62135596800, -2208988800, -1,         0,          1,
                               683683200,    1700000000,  2147483647, 2147483648, 4102444800,
                               253402300799};

void checkZoneFile(std::string_view data) {
  Result<Location> loc = Location::FromTZif("fuzz", data);
  if (loc.err) return;
  for (int64_t t : kProbes) (void)loc->ZoneAt(t);
  for (int year : {1, 1970, 1991, 2024, 2038, 9999}) {
    (void)loc->FromCivil(year, 3, 10, 2, 30, 0, 0);
    (void)loc->FromCivil(year, 11, 3, 1, 30, 0, 0);
  }
}

void checkZoneRule(std::string_view text) {
  chrono::PosixRule rule;
  if (!chrono::ParsePosixRule(text, rule)) return;
  for (int64_t t : kProbes) {
    const Zone z = chrono::RuleZoneAt(rule, t);
    Expect(z == rule.standard || (rule.hasDaylight && z == rule.daylight),
           "a rule gives one of its zones");
  }
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva::fuzz;
  Input in(data, size);
  switch (in.Byte() % 4) {
    case 0:
      checkRFC3339(in.Rest());
      break;
    case 1:
      checkBound(in.Rest());
      break;
    case 2:
      checkZoneFile(in.Rest());
      break;
    case 3:
      checkZoneRule(in.Rest());
      break;
  }
  return 0;
}
