#include "platform/console.h"

#include <atomic>
#include <mutex>

#include "platform/console_stream.h"

namespace morva::platform {
namespace {

using console::Stream;

struct StreamState {
  explicit StreamState(Stream which) : stream(which) {}
  const Stream stream;
  // Checked on every write without the lock: output after a failure is
  // dropped at the cost of one load.
  std::atomic<bool> ended{false};
  Error failure;  // under gMu once ended
};

std::mutex gMu;
StreamState gStdout(Stream::Stdout);
StreamState gStderr(Stream::Stderr);
Error gFirstFailure;  // under gMu

Error endedBy(StreamState& s) {
  std::lock_guard lock(gMu);
  return s.failure;
}

Error write(StreamState& s, std::string_view text, bool reported = true) {
  if (s.ended.load(std::memory_order_relaxed)) return endedBy(s);
  std::optional<console::WriteFailure> failed = console::WriteAll(s.stream, text);
  if (!failed) return {};
  std::lock_guard lock(gMu);
  if (!s.failure) {
    s.failure = NewError("write error: " + failed->reason);
    if (reported && !failed->closedPipe && !gFirstFailure) gFirstFailure = s.failure;
    s.ended.store(true, std::memory_order_relaxed);
  }
  return s.failure;
}

}  // namespace

Error WriteStdout(std::string_view text) {
  return write(gStdout, text);
}

Error WriteStdoutUnreported(std::string_view text) {
  return write(gStdout, text, false);
}

Error WriteStderr(std::string_view text) {
  return write(gStderr, text);
}

Error ConsoleWriteError() {
  std::lock_guard lock(gMu);
  return gFirstFailure;
}

}  // namespace morva::platform
