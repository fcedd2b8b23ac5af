// Reading a body sent in chunks (RFC 9112 7.1) as its bytes arrive: the
// size lines, the data between them and the trailer, each line bounded, so
// that a peer that sends endless lines or trailers holds nothing. The data
// is handed on as views of the bytes given, never collected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morva::apps {

class ChunkReader {
 public:
  enum class State { Reading, Done, Failed };

  // maxLine bounds a size line, maxTrailer the trailer lines together.
  ChunkReader(size_t maxLine, size_t maxTrailer) : maxLine_(maxLine), maxTrailer_(maxTrailer) {}

  // Takes one step over the front of bytes and says how many it took (0:
  // a line has not all come; pass it again with what comes after it).
  // Data the step took is in data, a view of bytes.
  size_t Feed(std::string_view bytes, std::string_view& data);

  State state() const { return state_; }

 private:
  enum class Part { Size, Data, DataEnd, Trailer };

  size_t NextLine(std::string_view bytes, size_t bound, std::string_view& line);
  void SizeLine(std::string_view line);
  void TrailerLine(std::string_view line);

  size_t maxLine_;
  size_t maxTrailer_;
  size_t trailerBytes_ = 0;
  State state_ = State::Reading;
  Part part_ = Part::Size;
  uint64_t left_ = 0;  // of the chunk's data
};

}  // namespace morva::apps
