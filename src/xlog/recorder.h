// Trace recorders receive a copy of every request log entry as an
// annotation. The tool records no traces; DummyRecorder accepts and drops
// everything, and servers may plug in a real one.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

namespace morva::xlog {

class Recorder {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  virtual ~Recorder() = default;
  // A key-value annotation (a header name and an entry).
  virtual void Kv(std::string_view key, std::string_view value) = 0;
  // A free-text tag annotation.
  virtual void Tag(std::string_view text) = 0;
  // A timed annotation from begin to end.
  virtual void Prof(std::string_view name, TimePoint begin, TimePoint end) = 0;
  // A recorder whose spans are tagged key=value, as a request's is with
  // its id.
  virtual std::shared_ptr<Recorder> Tagged(std::string_view key, std::string_view value) = 0;
  // A recorder for work spawned from this one.
  virtual std::shared_ptr<Recorder> Shadow() = 0;
};

// The do-nothing recorder, alive for the whole process.
std::shared_ptr<Recorder> DummyRecorder();

}  // namespace morva::xlog
