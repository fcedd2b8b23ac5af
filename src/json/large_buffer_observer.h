// Large room that decoding reserves and then fills from its start: the
// pieces a large answer arrives in, the list of a million log records.
// Whoever decodes a large answer can be told of it, to have its pages
// supplied in large steps or ahead of the decode; decoding itself leaves
// the pages to be supplied as it writes them.
#pragma once

#include <cstddef>
#include <memory>

namespace morva::json {

class LargeBufferObserver {
 public:
  // What was started for one room; it is destroyed before that room is
  // freed or moved.
  class Work {
   public:
    virtual ~Work() = default;
  };

  virtual ~LargeBufferObserver() = default;
  // size bytes at data, reserved for what may arrive and written only as
  // it does: nothing may be written ahead of it.
  virtual void Reserved(void* data, size_t size) = 0;
  // size bytes at data, not yet written, for values whose text has
  // arrived; decoding writes them from the start. Null when nothing is
  // done for them.
  virtual std::unique_ptr<Work> Filling(void* data, size_t size) = 0;
  // size bytes at data, in room about to be freed, that were copied (a
  // list that moved) or read (a piece of an answer nothing views) and are
  // read no more: their pages may be given back at once.
  virtual void Passed(void* data, size_t size) {
    (void)data;
    (void)size;
  }
};

}  // namespace morva::json
