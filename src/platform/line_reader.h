// A buffered reader over standard input shared by the console prompts, so
// that bytes read ahead for one prompt are still there for the next one
// (two answers piped in at once, for example).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace morva::platform {

// Where a prompt takes its input from, one byte at a time.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // The next byte; ErrEOF at the end of input.
  virtual Result<unsigned char> ReadByte() = 0;
};

class BufferedReader final : public ByteReader {
 public:
  // Fills buf with up to n bytes and says how many; 0 means end of input.
  using Source = std::function<Result<size_t>(char* buf, size_t n)>;

  explicit BufferedReader(Source source, size_t size = 4096);

  Result<unsigned char> ReadByte() override;
  // Reads up to and including the first newline. When input ends first,
  // the bytes read so far come back with ErrEOF.
  Result<std::string> ReadLine();

 private:
  Error fill();

  Source source_;
  std::vector<char> buf_;
  size_t begin_ = 0, end_ = 0;
};

// The process's reader over standard input, with a 4096-byte buffer.
BufferedReader& StdinReader();

}  // namespace morva::platform
