// The app router's reading of a request's Host. A vexa it finds is a
// piece of the host's front, holds only what a vexa's name may hold, and
// is found again in the host made of it, with or without a port.
#include <string>
#include <string_view>

#include "apps/host.h"
#include "support.h"

namespace morva::fuzz {
namespace {

bool NameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

void CheckFound(std::string_view host, std::string_view vexa) {
  Expect(vexa.data() == host.data() && vexa.size() < host.size(), "the vexa is the host's front",
         std::string(host));
  Expect(!vexa.empty() && vexa.size() <= 63, "the vexa's name has 1 to 63 bytes",
         std::string(vexa));
  for (char c : vexa) Expect(NameByte(c), "the vexa's name holds name bytes", std::string(vexa));
  for (const std::string& again :
       {std::string(vexa) + ".localhost", std::string(vexa) + ".localhost:80"}) {
    auto found = apps::VexaOfHost(again);
    Expect(found && *found == vexa, "the vexa's own host names it", again);
  }
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva::fuzz;
  const std::string host(reinterpret_cast<const char*>(data), size);
  auto vexa = morva::apps::VexaOfHost(host);
  if (vexa) CheckFound(host, *vexa);
  return 0;
}
