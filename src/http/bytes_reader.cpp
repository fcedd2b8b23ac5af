#include "http/bytes_reader.h"

#include <algorithm>
#include <cstring>

#include "base/io.h"

namespace morva::http {

Result<int64_t> Reader::Seek(int64_t offset, int whence) {
  int64_t base = 0;
  switch (whence) {
    case kSeekStart:
      break;
    case kSeekCurrent:
      base = static_cast<int64_t>(off_);
      break;
    case kSeekEnd:
      base = static_cast<int64_t>(data_.size());
      break;
    default:
      return ErrInvalidArgument;
  }
  // Compare before adding so that extreme offsets cannot overflow.
  if (offset < -base) return ErrInvalidArgument;
  auto size = static_cast<int64_t>(data_.size());
  off_ = static_cast<size_t>(offset > size - base ? size : base + offset);
  return static_cast<int64_t>(off_);
}

Result<size_t> Reader::Read(char* buf, size_t n) {
  if (n == 0) return size_t{0};
  if (off_ >= data_.size()) return {0, ErrEOF};
  size_t count = std::min(n, data_.size() - off_);
  std::memcpy(buf, data_.data() + off_, count);
  off_ += count;
  return count;
}

}  // namespace morva::http
