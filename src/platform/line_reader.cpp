#include "platform/line_reader.h"

#include <cstring>

#include "base/io.h"

namespace morva::platform {

BufferedReader::BufferedReader(Source source, size_t size)
    : source_(std::move(source)), buf_(size == 0 ? 1 : size) {}

Error BufferedReader::fill() {
  begin_ = end_ = 0;
  Result<size_t> n = source_(buf_.data(), buf_.size());
  if (n.err) return n.err;
  if (*n == 0) return ErrEOF;
  end_ = *n;
  return {};
}

Result<unsigned char> BufferedReader::ReadByte() {
  if (begin_ == end_) {
    if (Error err = fill()) return err;
  }
  return static_cast<unsigned char>(buf_[begin_++]);
}

Result<std::string> BufferedReader::ReadLine() {
  std::string line;
  for (;;) {
    if (begin_ == end_) {
      if (Error err = fill()) return {std::move(line), err};
    }
    const char* start = buf_.data() + begin_;
    const void* nl = std::memchr(start, '\n', end_ - begin_);
    size_t take =
        nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1 : end_ - begin_;
    line.append(start, take);
    begin_ += take;
    if (nl) return line;
  }
}

}  // namespace morva::platform
