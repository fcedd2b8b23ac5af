/*
 * Turns TZif data into a table of transitions plus an optional rule, and answers from them which
 * zone applies at an instant. Load finds the file and hands its content to FromTZif, which must
 * read the blocks strictly in file order because they are located only by the counts in the
 * header. ZoneAt searches the table and passes later instants to the rule; FromCivil works
 * backwards by asking ZoneAt about guessed instants.
 */
#include "chrono/location.h"

#include <algorithm>

#include "chrono/civil.h"
#include "platform/fs.h"
#include "platform/timezone.h"

namespace morva {
namespace {

// A cursor over the raw bytes. Read does not check the length itself, so a caller must first
// confirm with Has that the whole block is there.
class BigEndian {
 public:
  explicit BigEndian(std::string_view data) : data_(data) {}
  bool Has(size_t n) const { return data_.size() - pos_ >= n; }
  int64_t Read(size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = v << 8 | static_cast<unsigned char>(data_[pos_ + i]);
    pos_ += width;
    // Four-byte values are signed: FFFFB9B0 becomes -18000. Single bytes stay 0..255.
    if (width == 4) return static_cast<int32_t>(v);
    return static_cast<int64_t>(v);
  }
  std::string_view Take(size_t n) {
    auto s = data_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  std::string_view Rest() const { return data_.substr(pos_); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

struct Counts {
  int64_t isut, isstd, leap, time, type, chars;
  // Bytes of the data block that follows a header, for times of width w.
  size_t Size(size_t w) const {
    // Each transition takes w bytes of time and one index byte; each type takes 6: offset (4),
    // daylight flag (1), abbreviation index (1). With w = 8, 2 transitions, 2 types and 8 chars
    // that is 16 + 2 + 12 + 8 = 38.
    return static_cast<size_t>(time * w + time + type * 6 + chars + leap * (w + 4) + isstd + isut);
  }
};

bool ReadHeader(BigEndian& in, char& version, Counts& c) {
  if (!in.Has(44) || in.Take(4) != "TZif") return false;
  version = in.Take(1)[0];
  in.Take(15);
  // Braces guarantee evaluation from left to right, so the reads follow the order of the header;
  // the fields of Counts must keep that order.
  c = {in.Read(4), in.Read(4), in.Read(4), in.Read(4), in.Read(4), in.Read(4)};
  // At least one type is required because ZoneAt falls back on zones_[firstZone_]; more than 256
  // could not be addressed by a one-byte index.
  return c.type > 0 && c.type <= 256 && c.time >= 0 && c.chars >= 0 && c.leap >= 0 &&
         c.isstd >= 0 && c.isut >= 0;
}

Error BadData(const std::string& name) {
  return NewError("unknown time zone " + name + ": malformed zone data");
}

// Load appends the name to a directory, so a leading slash or backslash and any ".." are refused.
bool ValidName(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  return name.find("..") == std::string_view::npos;
}

}  // namespace

Location Location::Fixed(std::string name, Zone zone) {
  Location loc;
  loc.name_ = std::move(name);
  loc.zones_ = {std::move(zone)};
  return loc;
}

Result<Location> Location::FromTZif(std::string name, std::string_view data) {
  BigEndian in(data);
  char version;
  Counts c;
  if (!ReadHeader(in, version, c)) return BadData(name);
  size_t width = 4;
  if (version >= '2') {
    // Skip the 32-bit block; the 64-bit one after it covers every year.
    if (!in.Has(c.Size(4))) return BadData(name);
    in.Take(c.Size(4));
    if (!ReadHeader(in, version, c)) return BadData(name);
    width = 8;
  }
  if (!in.Has(c.Size(width))) return BadData(name);
  Location loc;
  loc.name_ = std::move(name);
  // The default constructor has put UTC at index 0; left there, it would shift every index read
  // from the file by one.
  loc.zones_.clear();
  for (int64_t i = 0; i < c.time; ++i) loc.transitions_.push_back(in.Read(width));
  for (int64_t i = 0; i < c.time; ++i) {
    auto idx = static_cast<uint8_t>(in.Read(1));
    if (idx >= c.type) return BadData(loc.name_);
    loc.transitionZones_.push_back(idx);
  }
  // Kept aside because the abbreviations they point to are stored only after all the type records.
  std::vector<std::pair<int, bool>> types;  // offset, daylight
  std::vector<size_t> abbrIndex;
  for (int64_t i = 0; i < c.type; ++i) {
    int offset = static_cast<int>(in.Read(4));
    bool daylight = in.Read(1) != 0;
    types.emplace_back(offset, daylight);
    abbrIndex.push_back(static_cast<size_t>(in.Read(1)));
  }
  std::string_view chars = in.Take(static_cast<size_t>(c.chars));
  for (size_t i = 0; i < types.size(); ++i) {
    if (abbrIndex[i] >= chars.size()) return BadData(loc.name_);
    std::string_view abbr = chars.substr(abbrIndex[i]);
    // An index may point into the middle of a longer abbreviation, so the text runs from there to
    // the next NUL.
    abbr = abbr.substr(0, abbr.find('\0'));
    loc.zones_.push_back({types[i].first, std::string(abbr)});
  }
  // Skipping the leap seconds and indicators leaves the cursor at the footer.
  in.Take(static_cast<size_t>(c.leap) * (width + 4) + c.isstd + c.isut);
  // Before the first transition the first standard-time type applies.
  auto standard = std::find_if(types.begin(), types.end(), [](auto& t) { return !t.second; });
  loc.firstZone_ = standard == types.end() ? 0 : standard - types.begin();

  std::string_view footer = in.Rest();
  if (width == 8 && footer.size() > 2 && footer[0] == '\n') {
    // In "\nEST5EDT\n" the second newline is at 8, so 7 characters are taken from position 1.
    footer = footer.substr(1, footer.find('\n', 1) - 1);
    chrono::PosixRule rule;
    // If the rule is refused, rule_ stays empty and ZoneAt keeps using the zone of the last
    // transition.
    if (!footer.empty() && chrono::ParsePosixRule(footer, rule)) loc.rule_ = rule;
  }
  return loc;
}

Result<Location> Location::Load(std::string_view name) {
  if (name.empty() || name == "UTC") return Fixed("UTC", UTCZone());
  if (!ValidName(name)) return NewError("time: invalid location name");
  for (const std::string& dir : platform::ZoneDatabaseDirs()) {
    Result<std::string> data = platform::ReadFile(dir + "/" + std::string(name));
    // The first directory with a readable file decides; malformed data there is an error, and
    // later directories are not tried.
    if (data.ok()) return FromTZif(std::string(name), data.value);
  }
  return NewError("unknown time zone " + std::string(name));
}

Zone Location::ZoneAt(int64_t unixSeconds) const {
  if (transitions_.empty() || unixSeconds < transitions_.front()) {
    if (transitions_.empty() && rule_) return chrono::RuleZoneAt(*rule_, unixSeconds);
    return zones_[firstZone_];
  }
  if (unixSeconds >= transitions_.back() && rule_) {
    return chrono::RuleZoneAt(*rule_, unixSeconds);
  }
  // Finds the first transition after the instant; the one before it is in effect, so the second of
  // a transition already has the new zone. The checks above ensure there is one before it.
  auto it = std::upper_bound(transitions_.begin(), transitions_.end(), unixSeconds);
  return zones_[transitionZones_[it - transitions_.begin() - 1]];
}

Time Location::FromCivil(int year, int month, int day, int hour, int minute, int second,
                         int32_t nanos) const {
  int64_t local = chrono::DaysFromCivil(year, month, day) * chrono::kSecondsPerDay + hour * 3600 +
                  minute * 60 + second;
  // Guess with the offset in effect at the civil time read as UTC, then
  // correct once if the instant found lies under another offset.
  int guess = ZoneAt(local).offsetSeconds;
  // Suppose the offset goes from -18000 to -14400 at 07:00 UTC. For civil 03:30 the guess is
  // -18000, which gives 08:30 UTC; there -14400 applies, so the result is 07:30 UTC.
  int actual = ZoneAt(local - guess).offsetSeconds;
  int64_t unix = local - actual;
  return Time::FromUnix(unix, nanos, ZoneAt(unix));
}

}  // namespace morva
