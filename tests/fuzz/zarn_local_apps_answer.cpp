// The app router's reading of an app's answer: its head, the framing of
// its body and a body in chunks. The same bytes read whole, in pieces of
// random sizes and a byte at a time give the same head, the same data and
// the same end, within the bounds.
#include <string>
#include <string_view>

#include "apps/answer.h"
#include "apps/chunks.h"
#include "support.h"

namespace morva::fuzz {
namespace {

constexpr size_t kMaxLine = 64;
constexpr size_t kMaxHead = 256;

// The pieces' sizes come from next(); 0 means the whole text at once.
template <class Next>
std::string ReadAnswer(std::string_view text, Next next) {
  apps::AnswerReader head(kMaxLine, kMaxHead);
  std::string pending, out;
  size_t at = 0;
  while (head.state() == apps::AnswerReader::State::Head && at < text.size()) {
    size_t n = std::min(next(), text.size() - at);
    pending.append(text.substr(at, n));
    at += n;
    pending.erase(0, head.Feed(pending));
  }
  out += "head " + std::to_string(static_cast<int>(head.state())) + "\n";
  if (head.state() != apps::AnswerReader::State::Done) return out;
  size_t fields = 0;
  for (const auto& [name, value] : head.head().headers) {
    out += name + ": " + value + "\n";
    fields += name.size() + value.size();
  }
  Expect(fields <= kMaxHead, "the head stays within its bound");
  apps::BodyFraming framing;
  bool framed = apps::FramingOf(head.head(), "GET", framing);
  out += "framing " + std::to_string(framed) + " " +
         std::to_string(static_cast<int>(framing.kind)) + " " + std::to_string(framing.length) +
         "\n";
  if (!framed || framing.kind != apps::BodyFraming::Kind::Chunked) return out;
  apps::ChunkReader chunks(kMaxLine, kMaxLine);
  std::string data;
  while (chunks.state() == apps::ChunkReader::State::Reading) {
    std::string_view got;
    size_t used = chunks.Feed(pending, got);
    Expect(got.size() <= used, "data is what the step took");
    data.append(got);
    pending.erase(0, used);
    if (used > 0 || chunks.state() != apps::ChunkReader::State::Reading) continue;
    Expect(pending.size() < kMaxLine, "an unfinished line stays within its bound");
    if (at == text.size()) break;
    size_t n = std::min(next(), text.size() - at);
    pending.append(text.substr(at, n));
    at += n;
  }
  pending.append(text.substr(at));
  return out + "chunks " + std::to_string(static_cast<int>(chunks.state())) + " " + data +
         "\nrest " + pending + "\n";
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva::fuzz;
  Input in(data, size);
  const uint8_t seed = in.Byte();
  const std::string_view text = in.Rest();
  ExpectSameInPieces(text.size(), seed, [&](auto next) { return ReadAnswer(text, next); });
  return 0;
}
