#include "commands/log_follow.h"

#include <charconv>

#include "chrono/time.h"

namespace morva::commands {
namespace {

std::string keyOf(const api::Record& r) {
  std::string key;
  for (std::string_view part : {r.Timestamp, r.InstanceID, r.Type, r.Message}) {
    key += part;
    key += '\0';
  }
  return key;
}

}  // namespace

std::optional<int64_t> recordMillis(std::string_view timestamp) {
  int64_t ms = 0;
  auto [end, ec] = std::from_chars(timestamp.data(), timestamp.data() + timestamp.size(), ms);
  if (ec == std::errc() && end == timestamp.data() + timestamp.size() && !timestamp.empty()) {
    return ms;
  }
  auto t = Time::ParseRFC3339(timestamp);
  if (t.err) return std::nullopt;
  return t->UnixMilli();
}

std::vector<api::Record> logCursor::TakeNew(const std::vector<api::Record>& records) {
  std::vector<api::Record> fresh;
  std::optional<int64_t> newest = newest_;
  for (const api::Record& r : records) {
    std::optional<int64_t> ms = recordMillis(r.Timestamp);
    // Without a readable time a record cannot be told from an old one:
    // only the first search shows it.
    bool isNew =
        ms ? (!newest_ || *ms > *newest_ || (*ms == *newest_ && !atNewest_.count(keyOf(r))))
           : first_;
    if (!isNew) continue;
    fresh.push_back(r);
    if (ms && (!newest || *ms > *newest)) newest = ms;
  }
  if (newest != newest_) atNewest_.clear();
  newest_ = newest;
  for (const api::Record& r : fresh) {
    if (recordMillis(r.Timestamp) == newest_) atNewest_.insert(keyOf(r));
  }
  first_ = false;
  return fresh;
}

std::string logCursor::From() const {
  return newest_ ? std::to_string(*newest_) : std::string();
}

}  // namespace morva::commands
