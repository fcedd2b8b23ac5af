// What the fuzz targets share: stopping on a broken promise, the choices an
// input makes besides the text it carries, and the pieces a text arrives in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/io.h"
#include "http/message.h"

namespace morva::fuzz {

// Ends the run (the fuzzer keeps the input) when a promise of the code
// under test does not hold.
inline void Expect(bool holds, std::string_view what, std::string_view detail = {}) {
  if (holds) return;
  const std::string text = "broken: " + std::string(what) + "\n" + std::string(detail) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::abort();
}

inline std::string Describe(const Error& err) {
  return err ? "error: " + err.Text() : "no error";
}

// The same outcome, error text included.
inline void ExpectSame(const Error& a, const Error& b, std::string_view what) {
  Expect(static_cast<bool>(a) == static_cast<bool>(b) && (!a || a.Text() == b.Text()), what,
         Describe(a) + "\n" + Describe(b));
}

// An input read from its front: leading bytes make choices, the rest is
// the text under test.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next byte, 0 once the input is used up.
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// Sizes of the pieces a text arrives in, drawn from a seed byte: the low
// three bits bound the size (1, 2, 4... 128 bytes), and a piece may be
// empty, as a read that brings nothing yet. Seed 0 gives one byte at a time.
class Pieces {
 public:
  explicit Pieces(uint8_t seed) : state_(seed * 0x9E3779B9u + 1), limit_(size_t{1} << (seed & 7)) {
    oneByOne_ = seed == 0;
  }
  size_t Next() {
    if (oneByOne_) return 1;
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % (limit_ + 1);
  }

 private:
  uint32_t state_;
  size_t limit_;
  bool oneByOne_ = false;
};

// What read(next) makes of a text when the sizes of the pieces it arrives
// in come from next(): the same whether it arrives whole, in pieces drawn
// from seed, or a byte at a time.
template <class Read>
void ExpectSameInPieces(size_t size, uint8_t seed, Read read) {
  const std::string whole = read([&] { return size; });
  Pieces pieces(seed | 1);
  const std::string pieced = read([&] { return pieces.Next(); });
  Expect(pieced == whole, "pieces read as the whole", whole + "----\n" + pieced);
  const std::string bytes = read([] { return size_t{1}; });
  Expect(bytes == whole, "single bytes read as the whole", whole + "----\n" + bytes);
}

// Hands text out in pieces, then the end of input.
class Arrival {
 public:
  Arrival(std::string_view text, uint8_t seed) : text_(text), pieces_(seed) {}

  Result<size_t> Read(char* to, size_t room) {
    if (at_ == text_.size()) return Result<size_t>(0, ErrEOF);
    const size_t n = std::min({pieces_.Next(), room, text_.size() - at_});
    if (n > 0) std::memcpy(to, text_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string_view text_;
  Pieces pieces_;
  size_t at_ = 0;
};

// A response or stream body that arrives in pieces.
class PiecedBody final : public http::Body {
 public:
  PiecedBody(std::string_view text, uint8_t seed) : arrival_(text, seed) {}
  Result<size_t> Read(char* buf, size_t n) override { return arrival_.Read(buf, n); }
  Error Close() override { return {}; }

 private:
  Arrival arrival_;
};

}  // namespace morva::fuzz
