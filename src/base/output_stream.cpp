#include "base/output_stream.h"

namespace morva {

Error OutputStream::write(std::string_view text, bool reported) {
  std::lock_guard lock(mu_);
  if (ended_) return ended_;
  std::optional<Refusal> refused = Put(text);
  if (!refused) return {};
  ended_ = NewError("write error: " + refused->reason);
  if (reported && !refused->readerGone) failure_ = ended_;
  return ended_;
}

Error OutputStream::Failure() const {
  std::lock_guard lock(mu_);
  return failure_;
}

std::string BufferStream::Take() {
  std::string text;
  text.swap(text_);
  return text;
}

std::optional<OutputStream::Refusal> BufferStream::Put(std::string_view text) {
  text_ += text;
  return std::nullopt;
}

}  // namespace morva
