// The host configuration file: any text either decodes to an endpoint
// record or gives the one error line, and a decoded record written out
// again decodes to itself.
#include <string>
#include <string_view>

#include "json/codec.h"
#include "session/client.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva;
  using fuzz::Expect;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<commands::env> e = commands::decodeHostsConfig(text);
  if (e.err) {
    Expect(e.err.Text().starts_with("Unmarshal hostsConfigFile error: "),
           "a bad file is reported as such", e.err.Text());
    return 0;
  }
  const std::string written = json::Marshal(*e);
  Result<commands::env> again = commands::decodeHostsConfig(written);
  Expect(again.ok(), "a written endpoint decodes", written);
  Expect(again->ZarnController == e->ZarnController && again->ZarnHost == e->ZarnHost &&
             again->Indexd == e->Indexd,
         "a written endpoint decodes unchanged", written);
  return 0;
}
