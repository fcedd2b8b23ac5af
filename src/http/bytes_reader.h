// An in-memory request body that can be read again from the start, so that
// a body can be inspected (for signing) and still be sent whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/message.h"

namespace morva::http {

// A body whose unread bytes are at hand without consuming them.
class SeekableCloser : public Body {
 public:
  virtual std::string_view Bytes() const = 0;
  virtual Error SeekToBegin() = 0;
};

class Reader final : public SeekableCloser {
 public:
  enum Whence { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

  explicit Reader(std::string data) : data_(std::move(data)) {}

  // Number of unread bytes.
  size_t Len() const { return data_.size() - off_; }
  std::string_view Bytes() const override { return std::string_view(data_).substr(off_); }
  Error SeekToBegin() override {
    off_ = 0;
    return {};
  }
  // Moves the offset relative to whence; a negative result or an unknown
  // whence fails with ErrInvalidArgument, a result past the end stops at
  // the end. Returns the new offset.
  Result<int64_t> Seek(int64_t offset, int whence);
  // At the end: 0 with ErrEOF, except that a read of 0 bytes never fails.
  Result<size_t> Read(char* buf, size_t n) override;
  Error Close() override { return {}; }

 private:
  std::string data_;
  size_t off_ = 0;
};

}  // namespace morva::http
