// The interrupt (Ctrl-C) and termination signals, delivered to a queue
// instead of ending the process.
#pragma once

#include <cstddef>

#include "base/context.h"
#include "base/error.h"

namespace morva::platform {

class SignalQueue {
 public:
  // Starts queueing interrupt and termination signals; from then on they no
  // longer end the process, for as long as it runs. The queue is the
  // process's one; it holds up to capacity signals (the capacity of the
  // first call) and drops those that arrive while it is full.
  static Result<SignalQueue*> NotifyInterrupts(size_t capacity);

  // Takes the next queued signal, waiting until one arrives or ctx is done.
  // Returns the signal's number, or 0 when ctx ended the wait.
  int Wait(const ContextPtr& ctx);

 private:
  SignalQueue() = default;
};

}  // namespace morva::platform
