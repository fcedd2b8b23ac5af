// What the Docker CLI's settings hold: a context's meta.json, config.json
// and an API version text. Any text decodes or is refused, and a version
// read back from its own text is the same version.
#include <string>
#include <string_view>

#include "docker/cli_settings.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva;
  using fuzz::Expect;
  fuzz::Input in(data, size);
  const uint8_t which = in.Byte() % 3;
  std::string text(in.Rest());
  if (which == 0) {
    (void)docker::ParseContextMeta(text);
  } else if (which == 1) {
    (void)docker::ParseCurrentContext(text);
  } else {
    auto pinned = docker::PinnedAPIVersion([&](const std::string&) { return text; });
    if (pinned.err) {
      Expect(pinned.err.Text().starts_with("DOCKER_API_VERSION: invalid API version ("),
             "a bad version is reported as such", pinned.err.Text());
    } else if (*pinned) {
      auto again = docker::ParseAPIVersion((*pinned)->String());
      Expect(again && *again == **pinned, "a version reads back as itself", text);
    }
  }
  return 0;
}
