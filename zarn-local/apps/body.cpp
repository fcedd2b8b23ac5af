#include "apps/body.h"

#include <algorithm>

#include "httpd/response.h"

namespace morva::apps {

Outcome Inbox::Fill(std::chrono::milliseconds limit) {
  // What was used goes first: a body passing through holds one read.
  bytes_.erase(0, used_);
  used_ = 0;
  size_t held = bytes_.size();
  bytes_.resize(held + readSize_);
  ReadResult r = stream_.Read(bytes_.data() + held, readSize_, limit);
  bytes_.resize(held + r.bytes);
  return r.outcome;
}

Piece BodyReader::Fill(bool endFinishes) {
  switch (in_.Fill(wait_)) {
    case Outcome::Done:
      return Piece::Data;
    case Outcome::End:
      return endFinishes ? Piece::Finished : Piece::Cut;
    case Outcome::TimedOut:
      return Piece::TimedOut;
    case Outcome::Stopped:
      return Piece::Stopped;
    case Outcome::Failed:
      break;
  }
  return Piece::Cut;
}

Piece BodyReader::Next(std::string_view& data) {
  in_.Consume(pending_);
  pending_ = 0;
  data = {};
  using Kind = BodyFraming::Kind;
  if (framing_.kind == Kind::None || (framing_.kind == Kind::Length && left_ == 0)) {
    return Piece::Finished;
  }
  if (framing_.kind == Kind::Chunked) return Chunk(data);
  if (in_.Empty()) {
    if (Piece p = Fill(framing_.kind == Kind::ToClose); p != Piece::Data) return p;
  }
  data = in_.View();
  if (framing_.kind == Kind::Length) {
    data = data.substr(0, static_cast<size_t>(std::min<uint64_t>(left_, data.size())));
    left_ -= data.size();
  }
  pending_ = data.size();
  return Piece::Data;
}

Piece BodyReader::Chunk(std::string_view& data) {
  while (true) {
    if (chunks_.state() == ChunkReader::State::Done) return Piece::Finished;
    size_t n = chunks_.Feed(in_.View(), data);
    if (chunks_.state() == ChunkReader::State::Failed) return Piece::Malformed;
    if (n == 0) {
      if (Piece p = Fill(false); p != Piece::Data) return p;
      continue;
    }
    if (!data.empty()) {
      pending_ = n;
      return Piece::Data;
    }
    in_.Consume(n);
  }
}

Outcome BodyWriter::Put(std::string_view data) {
  if (!chunked_) return out_.Write(data, wait_);
  if (Outcome o = out_.Write(httpd::ChunkHead(data.size()), data, wait_); o != Outcome::Done) {
    return o;
  }
  return out_.Write("\r\n", wait_);
}

Outcome BodyWriter::Finish() {
  return chunked_ ? out_.Write("0\r\n\r\n", wait_) : Outcome::Done;
}

CopyEnd Copy(BodyReader& from, BodyWriter& to) {
  std::string_view data;
  while (true) {
    Outcome written = Outcome::Done;
    switch (from.Next(data)) {
      case Piece::Data:
        written = to.Put(data);
        break;
      case Piece::Finished:
        written = to.Finish();
        if (written == Outcome::Done) return CopyEnd::Finished;
        break;
      case Piece::Malformed:
        return CopyEnd::Malformed;
      case Piece::Cut:
        return CopyEnd::SourceCut;
      case Piece::TimedOut:
        return CopyEnd::SourceTimedOut;
      case Piece::Stopped:
        return CopyEnd::Stopped;
    }
    if (written == Outcome::Stopped) return CopyEnd::Stopped;
    if (written != Outcome::Done) return CopyEnd::SinkFailed;
  }
}

}  // namespace morva::apps
