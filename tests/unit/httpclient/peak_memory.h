// The process's peak resident memory, which Linux lets a process set back
// to what is resident now: the peak of one step can so be read alone.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace morva::testing {

// Sets the peak back to what is resident now; false where the system does
// not allow it, or where the sanitizers' own bookkeeping (shadow memory, a
// quarantine of freed blocks) would make the figure meaningless.
inline bool ResetPeakMemory() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
#endif
}

// A figure of /proc/self/status in bytes: "VmHWM:" for the peak resident
// memory since the last reset, "VmRSS:" for what is resident now.
inline size_t MemoryFigure(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == name) {
      size_t kib = 0;
      status >> kib;
      return kib << 10;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// Measures how far the peak rises over what was resident at its start.
class PeakRise {
 public:
  PeakRise() : measured_(ResetPeakMemory()), start_(MemoryFigure("VmRSS:")) {}
  bool measured() const { return measured_; }
  // The system counts each thread's pages in batches, so the two figures
  // can be a few pages apart: a peak below the start is no rise.
  size_t bytes() const {
    const size_t peak = MemoryFigure("VmHWM:");
    return peak > start_ ? peak - start_ : 0;
  }

 private:
  bool measured_;
  size_t start_;
};

}  // namespace morva::testing
