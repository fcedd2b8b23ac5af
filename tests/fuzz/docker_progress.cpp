// The Docker daemon's progress stream: what is drawn, which error ends the
// stream and which messages carry auxiliary data do not depend on how the
// stream's bytes arrive, in terminal mode or not.
#include <string>
#include <string_view>

#include "docker/progress.h"
#include "http/bytes_reader.h"
#include "json/codec.h"
#include "support.h"

namespace morva::fuzz {
namespace {

struct Drawn {
  Error err;
  std::string screen;
  std::string aux;
};

Drawn Draw(http::Body& body, bool isTerminal, bool takesAux) {
  Drawn d;
  docker::AuxFunc aux;
  if (takesAux) aux = [&](const docker::JSONMessage& m) { d.aux += json::Marshal(*m.Aux) + "\n"; };
  d.err = docker::DisplayJSONMessagesStream(
      body, [&](std::string_view text) { d.screen.append(text); }, -1, isTerminal, aux);
  return d;
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva;
  fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const uint8_t seed = in.Byte();
  const bool isTerminal = (mode & 1) != 0;
  const bool takesAux = (mode & 2) != 0;

  http::Reader whole{std::string(in.Rest())};
  const fuzz::Drawn expected = fuzz::Draw(whole, isTerminal, takesAux);
  fuzz::PiecedBody pieced(in.Rest(), seed);
  const fuzz::Drawn got = fuzz::Draw(pieced, isTerminal, takesAux);
  fuzz::ExpectSame(expected.err, got.err, "the stream's error, read in pieces");
  fuzz::Expect(expected.screen == got.screen, "the screen, read in pieces",
               expected.screen + "\n--\n" + got.screen);
  fuzz::Expect(expected.aux == got.aux, "the auxiliary data, read in pieces");
  return 0;
}
