// An output a command writes to: the console's standard output or error
// in the process, a buffer in a test. The first failed write ends it, and
// the failure stays with the stream for whoever decides how the command
// ended.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morva {

class OutputStream {
 public:
  virtual ~OutputStream() = default;

  // Writes every byte of text. After a failure later text is dropped
  // unwritten; the result is the failure of this write or the one that
  // ended the stream before, as "write error: <reason>".
  Error Write(std::string_view text) { return write(text, true); }
  // As Write, for output whose loss fails nothing: a failure ends the
  // stream all the same, but Failure does not report it.
  Error WriteUnreported(std::string_view text) { return write(text, false); }

  // The first failed write, or none. A reader that has gone (a closed
  // pipe, as `| head` leaves) is no failure here: the output simply ends.
  Error Failure() const;

 protected:
  struct Refusal {
    std::string reason;       // the system's text, e.g. "No space left on device"
    bool readerGone = false;  // nobody reads the stream any more
  };
  // Writes all of text, or tells why not; part of it may have gone out.
  virtual std::optional<Refusal> Put(std::string_view text) = 0;

 private:
  Error write(std::string_view text, bool reported);

  mutable std::mutex mu_;  // one writer at a time: lines of threads stay whole
  Error ended_;
  Error failure_;
};

// A stream that keeps what is written to it.
class BufferStream final : public OutputStream {
 public:
  // What was written so far; the buffer is then empty.
  std::string Take();

 private:
  std::optional<Refusal> Put(std::string_view text) override;
  std::string text_;
};

}  // namespace morva
