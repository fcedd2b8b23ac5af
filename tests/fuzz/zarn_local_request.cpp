// zarn-local's request reader. The same bytes read whole, in pieces of
// random sizes and a byte at a time give the same requests, the same
// refusal and leave the same bytes unread; what is read stays within the
// limits. Requests sent back to back are read one after another.
#include <string>
#include <string_view>
#include <vector>

#include "httpd/request.h"
#include "support.h"

namespace morva::fuzz {
namespace {

using httpd::RequestLimits;
using httpd::RequestReader;

// What reading gave: each whole request in a line of its own, then how it
// ended, then the bytes left unread.
std::string Outcome(httpd::RequestReader& r, std::string_view rest) {
  const auto& q = r.request();
  std::string out = q.method + " " + q.target + "\n";
  for (const auto& [name, value] : q.headers) out += name + ": " + value + "\n";
  out += "body " + std::to_string(q.body.size()) + ": " + q.body + "\n";
  out += r.keepAlive() ? "keep-alive\n" : "close\n";
  out += r.expectsContinue() ? "continue\n" : "\n";
  out += "state " + std::to_string(static_cast<int>(r.state())) + " " +
         std::to_string(r.failure()) + " rest " + std::string(rest) + "\n";
  return out;
}

void CheckBounds(const httpd::RequestReader& r, const httpd::RequestLimits& limits) {
  const auto& q = r.request();
  Expect(q.body.size() <= limits.maxBody, "the body stays within its bound");
  if (r.state() == httpd::RequestReader::State::Failed) {
    int f = r.failure();
    Expect(f == 400 || f == 413 || f == 414 || f == 431 || f == 501 || f == 505,
           "a refusal has a status of its own", std::to_string(f));
    Expect(!r.keepAlive(), "a refusal ends the connection");
  }
  if (r.state() == httpd::RequestReader::State::Done) {
    Expect(!q.target.empty() && limits.methods.count(q.method) == 1, "a request has its parts",
           q.method + " " + q.target);
  }
}

// Reads up to four requests, the bytes arriving in pieces whose sizes
// `next` gives (0: everything at once).
template <class Next>
std::string ReadAll(std::string_view text, const httpd::RequestLimits& limits, Next next) {
  httpd::RequestReader r(limits);
  std::string out, pending;
  size_t at = 0;
  for (int requests = 0; requests < 4;) {
    size_t n = std::min(next(), text.size() - at);
    pending.append(text.substr(at, n));
    at += n;
    pending.erase(0, r.Feed(pending));
    auto state = r.state();
    if (state == httpd::RequestReader::State::Done ||
        state == httpd::RequestReader::State::Failed) {
      CheckBounds(r, limits);
      pending.append(text.substr(at));
      at = text.size();
      out += Outcome(r, pending);
      if (state == httpd::RequestReader::State::Failed) break;
      r.Reset();
      ++requests;
      continue;
    }
    if (at == text.size()) {
      out += "incomplete\n";
      break;
    }
  }
  return out;
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva::fuzz;
  Input in(data, size);
  const uint8_t seed = in.Byte();
  const uint8_t bound = in.Byte();
  const std::string_view text = in.Rest();
  morva::httpd::RequestLimits limits;
  // Small bounds, so that inputs of a few hundred bytes reach them.
  limits.maxLine = 16 + size_t{bound} % 64 * 4;
  limits.maxHead = limits.maxLine * (1 + size_t{bound} / 64);
  limits.maxBody = 64;
  limits.methods = {"GET", "HEAD", "POST", "DELETE"};
  ExpectSameInPieces(text.size(), seed, [&](auto next) { return ReadAll(text, limits, next); });
  return 0;
}
