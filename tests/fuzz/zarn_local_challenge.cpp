// zarn-local's reading of a registry's WWW-Authenticate header: any bytes
// give challenges or an error, never a crash; what it reads, written back
// in the header's plain form, reads the same again.
#include <string>
#include <string_view>

#include "challenge.h"
#include "support.h"

namespace morva::fuzz {
namespace {

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Written(const std::vector<zarnlocal::Challenge>& list) {
  std::string out;
  for (const auto& c : list) {
    if (!out.empty()) out += ", ";
    out += c.scheme;
    if (!c.token68.empty()) out += " " + c.token68;
    bool first = true;
    for (const auto& [name, value] : c.params) {
      out += first ? " " : ", ";
      out += name + "=" + Quoted(value);
      first = false;
    }
  }
  return out;
}

bool Same(const std::vector<zarnlocal::Challenge>& a, const std::vector<zarnlocal::Challenge>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].scheme != b[i].scheme || a[i].params != b[i].params || a[i].token68 != b[i].token68)
      return false;
  }
  return true;
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = morva::zarnlocal::ParseChallenges(text);
  if (read.err) return 0;
  for (const auto& c : read.value) {
    morva::fuzz::Expect(!c.scheme.empty(), "every challenge has its scheme");
    morva::fuzz::Expect(c.token68.empty() || c.params.empty(), "a token68 or parameters");
  }
  std::string again = morva::fuzz::Written(read.value);
  auto reread = morva::zarnlocal::ParseChallenges(again);
  morva::fuzz::Expect(!reread.err, "what was read reads again", again);
  morva::fuzz::Expect(reread.err || morva::fuzz::Same(read.value, reread.value),
                      "what was read reads the same", again);
  return 0;
}
