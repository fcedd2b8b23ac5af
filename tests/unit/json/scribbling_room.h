// An observer of large buffers that scribbles over the room passed on as
// a list moves or a piece is let go, as a system that takes its pages back
// may leave it: whatever is read from that room after is caught.
#pragma once

#include <cstring>
#include <memory>

#include "json/large_buffer_observer.h"

namespace morva::json::testing {

class ScribblingRoom final : public LargeBufferObserver {
 public:
  void Reserved(void*, size_t) override {}
  std::unique_ptr<Work> Filling(void*, size_t) override { return nullptr; }
  void Passed(void* data, size_t size) override {
    std::memset(data, 0xA5, size);
    passed += size;
  }
  size_t passed = 0;
};

}  // namespace morva::json::testing
