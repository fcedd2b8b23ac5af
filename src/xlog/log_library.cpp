#include "xlog/log_library.h"

#include "chrono/civil.h"
#include "platform/console.h"

namespace morva::xlog::log {
namespace {

void AppendPadded(std::string& out, int64_t v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (v < 0) out += '-';
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

std::string_view SourceFile(std::string_view path, int flag) {
  if (path.empty()) return "???";
  if ((flag & kShortFile) == 0) return path;
  if ((flag & kSrcRelative) != 0) {
    size_t at = path.rfind("/src/");
    return at == std::string_view::npos ? path : path.substr(at + 5);
  }
  size_t at = path.rfind('/');
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// A failure also fails the command at its end (the stream keeps it).
morva::Error WriteStderr(std::string_view line) {
  return platform::WriteStderr(line);
}

}  // namespace

const std::array<std::string_view, kLevelCount> levels = {
    "[DEBUG]", "[INFO]", "[WARN]", "[ERROR]", "[PANIC]", "[FATAL]",
};

Logger::Logger(Writer out, std::string prefix, int flag, int level)
    : prefix_(std::move(prefix)),
      flag_(flag),
      level_(level),
      out_(out ? std::move(out) : Writer(&WriteStderr)),
      now_(&Time::Now) {}

morva::Error Logger::Output(std::string_view reqId, Level level, const SourceLocation& loc,
                            std::string_view text) {
  if (level < OutputLevel()) return {};
  if (level < 0 || level >= kLevelCount) return NewError("log: invalid level");
  std::lock_guard lock(mu_);
  Time now = now_();
  ++counts_[level];
  buf_.clear();
  WriteHeader(reqId, level, now, loc);
  buf_ += text;
  if (!text.empty() && text.back() != '\n') buf_ += '\n';
  return out_(buf_);
}

void Logger::WriteHeader(std::string_view reqId, Level level, const Time& now,
                         const SourceLocation& loc) {
  if (!prefix_.empty()) buf_ += prefix_;
  if ((flag_ & (kDate | kTime | kMicroseconds)) != 0) {
    auto civil = chrono::CivilFromUnix(now.Unix() + now.zone().offsetSeconds);
    if ((flag_ & kDate) != 0) {
      AppendPadded(buf_, civil.date.year, 4);
      buf_ += '/';
      AppendPadded(buf_, civil.date.month, 2);
      buf_ += '/';
      AppendPadded(buf_, civil.date.day, 2);
      buf_ += ' ';
    }
    if ((flag_ & (kTime | kMicroseconds)) != 0) {
      AppendPadded(buf_, civil.hour, 2);
      buf_ += ':';
      AppendPadded(buf_, civil.minute, 2);
      buf_ += ':';
      AppendPadded(buf_, civil.second, 2);
      if ((flag_ & kMicroseconds) != 0) {
        buf_ += '.';
        AppendPadded(buf_, now.Nanosecond() / 1000, 6);
      }
      buf_ += ' ';
    }
  }
  if (!reqId.empty()) {
    buf_ += '[';
    buf_ += reqId;
    buf_ += ']';
  }
  if ((flag_ & kLevel) != 0) buf_ += levels[level];
  if ((flag_ & (kShortFile | kLongFile)) != 0) {
    buf_ += ' ';
    buf_ += SourceFile(loc.file_name(), flag_);
    buf_ += ':';
    buf_ += std::to_string(loc.file_name()[0] == '\0' ? 0 : loc.line());
    buf_ += ": ";
  }
}

int Logger::Flags() const {
  std::lock_guard lock(mu_);
  return flag_;
}

void Logger::SetFlags(int flag) {
  std::lock_guard lock(mu_);
  flag_ = flag;
}

std::string Logger::Prefix() const {
  std::lock_guard lock(mu_);
  return prefix_;
}

void Logger::SetPrefix(std::string prefix) {
  std::lock_guard lock(mu_);
  prefix_ = std::move(prefix);
}

void Logger::SetOutputLevel(int level) {
  std::lock_guard lock(mu_);
  level_.store(level, std::memory_order_relaxed);
}

std::array<int64_t, kLevelCount> Logger::Stat() const {
  std::lock_guard lock(mu_);
  return counts_;
}

void Logger::SetOutput(Writer out) {
  std::lock_guard lock(mu_);
  out_ = out ? std::move(out) : Writer(&WriteStderr);
}

void Logger::SetClock(Clock now) {
  std::lock_guard lock(mu_);
  now_ = now ? std::move(now) : Clock(&Time::Now);
}

Logger& Std() {
  // Never destroyed: lines may still be written while statics go away.
  static auto* logger = new Logger(&WriteStderr, "", kStdFlags, kInfo);
  return *logger;
}

void SetOutputLevel(int level) {
  Std().SetOutputLevel(level);
}

}  // namespace morva::xlog::log
