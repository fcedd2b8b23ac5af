// The logging library: loggers that write one header-prefixed line per call
// to a destination, and the library's process-wide logger Std on standard
// error that every request Logger writes through.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/source_location.h"
#include "chrono/time.h"
#include "xlog/lines.h"

namespace morva::xlog::log {

// Bits of a logger's flags: what the header of each line holds.
inline constexpr int kDate = 1;          // local date as year/month/day
inline constexpr int kTime = 2;          // local time as hours:minutes:seconds
inline constexpr int kMicroseconds = 4;  // six digits of fraction; implies kTime
inline constexpr int kLongFile = 8;      // full source path and line
inline constexpr int kShortFile = 16;    // shortened source path and line
inline constexpr int kSrcRelative = 32;  // with kShortFile: cut after the last "/src/"
inline constexpr int kLevel = 64;        // the level label
inline constexpr int kStdFlags =
    kDate | kTime | kMicroseconds | kShortFile | kSrcRelative | kLevel;  // 119

// Labels by level.
extern const std::array<std::string_view, kLevelCount> levels;

class Logger : public LineOps<Logger> {
 public:
  // The destination receives each whole line in one call.
  using Writer = std::function<morva::Error(std::string_view)>;
  using Clock = std::function<Time()>;

  Logger(Writer out, std::string prefix, int flag, int level = kInfo);

  // Writes one line: the header, then text and a newline unless text is
  // empty or already ends in one. Lines below the output level are dropped
  // without error. Returns the destination's error.
  morva::Error Output(std::string_view reqId, Level level, const SourceLocation& loc,
                      std::string_view text);

  int Flags() const;
  void SetFlags(int flag);
  std::string Prefix() const;
  void SetPrefix(std::string prefix);
  int OutputLevel() const { return level_.load(std::memory_order_relaxed); }
  void SetOutputLevel(int level);
  // Lines written so far, by level.
  std::array<int64_t, kLevelCount> Stat() const;
  // A null writer means standard error.
  void SetOutput(Writer out);
  // Where the time of each line comes from; local time unless replaced.
  void SetClock(Clock now);

  // For LineOps.
  morva::Error WriteLine(Level level, const SourceLocation& loc, std::string_view text) {
    return Output({}, level, loc, text);
  }
  int LineLevel() const { return OutputLevel(); }

 private:
  void WriteHeader(std::string_view reqId, Level level, const Time& now, const SourceLocation& loc);

  mutable std::mutex mu_;
  std::string prefix_;
  int flag_;
  std::atomic<int> level_;
  Writer out_;
  Clock now_;
  std::string buf_;
  std::array<int64_t, kLevelCount> counts_{};
};

// The process-wide logger: standard error, no prefix, kStdFlags, level 1.
Logger& Std();
void SetOutputLevel(int level);

}  // namespace morva::xlog::log
