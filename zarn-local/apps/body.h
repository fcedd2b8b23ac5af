// A body passed on from one connection to another as it comes: read in
// pieces in the framing it came in, written in the framing the other side
// is told. Neither side holds more than a read's worth of it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "apps/answer.h"
#include "apps/chunks.h"
#include "apps/socket.h"

namespace morva::apps {

// The bytes read from a stream and not yet used.
class Inbox {
 public:
  Inbox(Stream& stream, size_t readSize) : stream_(stream), readSize_(readSize) {}

  std::string_view View() const { return std::string_view(bytes_).substr(used_); }
  void Consume(size_t n) { used_ += n; }
  bool Empty() const { return used_ == bytes_.size(); }
  // Reads what comes next after what is held, waiting up to limit.
  Outcome Fill(std::chrono::milliseconds limit);

 private:
  Stream& stream_;
  size_t readSize_;
  std::string bytes_;
  size_t used_ = 0;
};

enum class Piece {
  Data,       // a piece came
  Finished,   // the body is all there
  Malformed,  // its framing is broken
  Cut,        // the connection ended or broke before the body did
  TimedOut,
  Stopped,
};

class BodyReader {
 public:
  BodyReader(Inbox& in, const BodyFraming& framing, std::chrono::milliseconds wait, size_t maxLine)
      : in_(in), framing_(framing), left_(framing.length), wait_(wait), chunks_(maxLine, maxLine) {}

  // The next piece in data, a view valid until the next call.
  Piece Next(std::string_view& data);

 private:
  Piece Chunk(std::string_view& data);
  // More bytes in the inbox; Data once they came.
  Piece Fill(bool endFinishes);

  Inbox& in_;
  BodyFraming framing_;
  uint64_t left_;
  std::chrono::milliseconds wait_;
  ChunkReader chunks_;
  size_t pending_ = 0;  // of the piece handed out last
};

class BodyWriter {
 public:
  BodyWriter(Stream& out, BodyFraming::Kind kind, std::chrono::milliseconds wait)
      : out_(out), chunked_(kind == BodyFraming::Kind::Chunked), wait_(wait) {}

  Outcome Put(std::string_view data);
  // The last chunk, for a body in chunks.
  Outcome Finish();

 private:
  Stream& out_;
  bool chunked_;
  std::chrono::milliseconds wait_;
};

enum class CopyEnd { Finished, Malformed, SourceCut, SourceTimedOut, SinkFailed, Stopped };

// The whole body from one side to the other.
CopyEnd Copy(BodyReader& from, BodyWriter& to);

}  // namespace morva::apps
