// The release description file: any text gives the record or one error
// with the YAML reader's message; nothing it holds escapes as an
// exception, aborts or runs on.
#include "releasefile/release_spec.h"

#include <string_view>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<releasefile::buildArgs> args = releasefile::decodeBuildArgs(text);
  if (args.err) fuzz::Expect(!args.err.Text().empty(), "a refused file says why");
  return 0;
}
