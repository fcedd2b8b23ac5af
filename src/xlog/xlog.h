// The request logger: the request id of one command (or of one request a
// server handles), the "X-Log", "X-Tag" and "X-Uid" entries collected for
// it, and a trace recorder. Its lines go through the library logger Std
// with the id in brackets.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "http/header.h"
#include "xlog/format.h"
#include "xlog/lines.h"
#include "xlog/log_library.h"
#include "xlog/recorder.h"
#include "xlog/reqid.h"

namespace morva::xlog {

class Logger;
using LoggerPtr = std::shared_ptr<Logger>;

class Logger : public LineOps<Logger> {
  struct PrivateTag {};

 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // A logger of its own: a fresh id, a header map holding only "X-Reqid".
  static LoggerPtr NewDummy();
  // A server's logger for one incoming request. The id is the request's
  // "X-Reqid", or a fresh one that is then set there; it is also set as the
  // response's "X-Reqid". The logger writes its entries into the response
  // header map, so they are sent with the response.
  static LoggerPtr New(std::shared_ptr<http::Header> responseHeader, http::Header& requestHeader,
                       std::shared_ptr<Recorder> requestRecorder = DummyRecorder());
  // A logger with the same id for work started on this one's behalf.
  LoggerPtr Spawn() const;

  Logger(PrivateTag, std::shared_ptr<http::Header> h, std::string reqId,
         std::shared_ptr<Recorder> rec);

  const std::string& ReqId() const { return reqId_; }
  http::Header& Header() { return *h_; }
  const std::shared_ptr<Recorder>& T() const { return rec_; }

  // The "X-Log" entries.
  std::vector<std::string> Xget() const;
  void Xput(const std::vector<std::string>& logs);
  template <class... A>
  void Xlog(const A&... values) {
    AddLog(Sprint(values...));
  }
  template <class... A>
  void Xlogf(std::string_view format, const A&... values) {
    AddLog(Sprintf(format, values...));
  }
  // Adds the values, each printed on its own, to the one "X-Tag" value,
  // separated by ";".
  template <class... A>
  void Xtag(const A&... values) {
    const std::vector<std::string> texts{Sprint(values)...};
    AddTags(texts, Sprint(values...));
  }
  void Xuid(uint32_t uid);
  // A timing entry "name[:ms][/error]" for the time since start.
  void Xprof(std::string_view name, TimePoint start, const morva::Error& err);
  void Xprof2(std::string_view name, std::chrono::nanoseconds elapsed, const morva::Error& err);
  // Xprof with *err, meant to run when an operation that started at start
  // returns and has set *err; a null err means no error.
  void Xtrack(std::string_view name, TimePoint start, const morva::Error* err);

  // For LineOps.
  morva::Error WriteLine(Level level, const SourceLocation& loc, std::string_view text) {
    return log::Std().Output(reqId_, level, loc, text);
  }
  int LineLevel() const { return log::Std().OutputLevel(); }

 private:
  void AddLog(std::string entry);
  void AddTags(const std::vector<std::string>& texts, const std::string& together);

  std::shared_ptr<http::Header> h_;
  std::string reqId_;
  std::shared_ptr<Recorder> rec_;
};

// A child of ctx that carries logger.
ContextPtr ContextWithLogger(const ContextPtr& ctx, LoggerPtr logger);
// The logger ctx carries, or a new one from NewDummy (a new id on every
// call) when it carries none.
LoggerPtr FromContextSafe(const ContextPtr& ctx);

}  // namespace morva::xlog
