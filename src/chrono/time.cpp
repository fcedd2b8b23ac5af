/*
 * Builds instants and writes them as text. The factories all end in FromUnix, which brings the
 * nanoseconds into 0..999999999; comparison and formatting rely on that range. The formatters add
 * the zone's offset to the Unix seconds and split the sum into calendar fields, so the stored
 * instant itself is never shifted.
 */
#include "chrono/time.h"

#include <chrono>
#include <cstdio>

#include "chrono/civil.h"
#include "platform/timezone.h"

namespace morva {
namespace {

// 0001-01-01 00:00:00 UTC in Unix seconds.
constexpr int64_t kZeroUnix = -62135596800;

// The width is a minimum, so a year beyond 9999 is written with all its digits.
void AppendPadded(std::string& out, int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  out += buf;
}

// ".5" for half a second; nothing for a whole second.
void AppendFraction(std::string& out, int32_t nanos) {
  if (nanos == 0) return;
  char buf[16];
  // Padding to nine digits keeps leading zeros: 50000000 gives ".050000000" and then ".05". The
  // loop below ends before the point because nanos is not zero.
  std::snprintf(buf, sizeof buf, ".%09d", nanos);
  std::string_view digits(buf);
  while (digits.back() == '0') digits.remove_suffix(1);
  out += digits;
}

void AppendOffset(std::string& out, int offsetSeconds, bool colon) {
  // Seconds of an offset are dropped, since the format has no place for them. -12600 gives -210
  // minutes; the sign is written first, then 210 splits into 03 and 30.
  int minutes = offsetSeconds / 60;
  out += minutes < 0 ? '-' : '+';
  if (minutes < 0) minutes = -minutes;
  AppendPadded(out, minutes / 60, 2);
  if (colon) out += ':';
  AppendPadded(out, minutes % 60, 2);
}

void AppendCivil(std::string& out, int64_t localSeconds, char separator) {
  chrono::CivilTime c = chrono::CivilFromUnix(localSeconds);
  AppendPadded(out, c.date.year, 4);
  out += '-';
  AppendPadded(out, c.date.month, 2);
  out += '-';
  AppendPadded(out, c.date.day, 2);
  out += separator;
  AppendPadded(out, c.hour, 2);
  out += ':';
  AppendPadded(out, c.minute, 2);
  out += ':';
  AppendPadded(out, c.second, 2);
}

}  // namespace

Zone LocalZoneAt(int64_t unixSeconds) {
  platform::LocalZone local = platform::LocalZoneAt(unixSeconds);
  return {local.offsetSeconds, std::move(local.abbreviation)};
}

Time::Time() : seconds_(kZeroUnix), zone_(UTCZone()) {}

Time Time::FromUnix(int64_t seconds, int32_t nanos, Zone zone) {
  Time t;
  // Whole seconds in nanos are carried over. Division truncates toward zero, so a negative rest is
  // lifted by one second: 10 s and -1 ns become 9 s and 999999999 ns.
  t.seconds_ = seconds + nanos / 1000000000;
  t.nanos_ = nanos % 1000000000;
  if (t.nanos_ < 0) {
    t.nanos_ += 1000000000;
    --t.seconds_;
  }
  t.zone_ = std::move(zone);
  return t;
}

Time Time::Now() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // For a clock before 1970 quotient and remainder are both negative; FromUnix puts them right.
  int64_t seconds = ns / 1000000000;
  return FromUnix(seconds, static_cast<int32_t>(ns % 1000000000), LocalZoneAt(seconds));
}

Time Time::FromCivil(int year, int month, int day, int hour, int minute, int second, int32_t nanos,
                     Zone zone) {
  int64_t local = chrono::DaysFromCivil(year, month, day) * chrono::kSecondsPerDay + hour * 3600 +
                  minute * 60 + second;
  // Computed before the call because zone is moved in it, and the order in which arguments are
  // evaluated is not fixed.
  const int64_t unixSeconds = local - zone.offsetSeconds;
  return FromUnix(unixSeconds, nanos, std::move(zone));
}

bool Time::IsZero() const {
  // The zone is ignored here, whereas operator== compares it too: the zero instant in another zone
  // is still zero but not equal to Time().
  return seconds_ == kZeroUnix && nanos_ == 0;
}

bool Time::Before(const Time& other) const {
  // Nanoseconds count forward from the second even before 1970, so this order holds for negative
  // seconds too.
  return seconds_ < other.seconds_ || (seconds_ == other.seconds_ && nanos_ < other.nanos_);
}

std::string Time::FormatDateTime() const {
  std::string out;
  // The fraction is left out, not rounded.
  AppendCivil(out, seconds_ + zone_.offsetSeconds, ' ');
  return out;
}

std::string Time::String() const {
  std::string out;
  AppendCivil(out, seconds_ + zone_.offsetSeconds, ' ');
  AppendFraction(out, nanos_);
  out += ' ';
  AppendOffset(out, zone_.offsetSeconds, false);
  out += ' ';
  if (zone_.abbreviation.empty()) {
    // Without an abbreviation the offset appears twice, as in "2024-05-01 08:00:00 +0800 +0800".
    AppendOffset(out, zone_.offsetSeconds, false);
  } else {
    out += zone_.abbreviation;
  }
  return out;
}

std::string Time::FormatRFC3339() const {
  std::string out;
  AppendCivil(out, seconds_ + zone_.offsetSeconds, 'T');
  AppendFraction(out, nanos_);
  // Only the offset counts, so a zone with another name but offset 0 is also written as "Z".
  if (zone_.offsetSeconds == 0) {
    out += 'Z';
  } else {
    AppendOffset(out, zone_.offsetSeconds, true);
  }
  return out;
}

}  // namespace morva
