// Reading the head of an app's answer as its bytes arrive, each line and
// the head as a whole bounded, and how the body after it is framed.
// Strict as the request reader is (RFC 9112): what another reader could
// take otherwise, such as a bare CR, control bytes or lengths that
// disagree, is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morva::apps {

struct AnswerHead {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
};

class AnswerReader {
 public:
  enum class State { Head, Done, Failed };

  AnswerReader(size_t maxLine, size_t maxHead) : maxLine_(maxLine), maxHead_(maxHead) {}

  // Takes the lines of the head from the front of bytes and says how many
  // bytes it took; it stops after the empty line that ends the head, so
  // what follows is the body. A line not all come is left for the next
  // call, which must pass it again with what came after it.
  size_t Feed(std::string_view bytes);

  State state() const { return state_; }
  const AnswerHead& head() const { return head_; }

 private:
  bool StatusLine(std::string_view line);
  bool HeaderLine(std::string_view line);

  size_t maxLine_;
  size_t maxHead_;
  size_t headBytes_ = 0;
  bool statusSeen_ = false;
  State state_ = State::Head;
  AnswerHead head_;
};

struct BodyFraming {
  enum class Kind { None, Length, Chunked, ToClose };
  Kind kind = Kind::None;
  uint64_t length = 0;  // for Length
};

// How the body of an answer to a request of the given method is framed
// (RFC 9112 6.3); false for framing that cannot be trusted: lengths that
// disagree or are no numbers, or a transfer coding other than chunked.
bool FramingOf(const AnswerHead& head, std::string_view method, BodyFraming& framing);

}  // namespace morva::apps
