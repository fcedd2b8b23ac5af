// A JSON body as the MORVACTL_DEBUG=api trace shows it. An image-token
// answer that decodes with a token decodes from what the trace shows with
// the token hidden, whatever name the answer gives it; and the trace of
// the body's first bytes (cut at the trace's limit) shows no more than
// the trace of the whole body does.
#include <string>
#include <string_view>

#include "http/trace_text.h"
#include "json/codec.h"
#include "records/catalog.h"
#include "session/api_trace.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva;
  using fuzz::Expect;
  fuzz::Input in(data, size);
  const uint8_t cutPick = in.Byte();
  const std::string_view text = in.Rest();
  const std::string shown = http::HideJsonMembers(text, commands::tracedMemberHidden);

  const size_t cut = text.empty() ? 0 : cutPick % (text.size() + 1);
  const std::string start =
      http::HideJsonMembers(text.substr(0, cut), commands::tracedMemberHidden);
  Expect(shown.starts_with(start), "a cut body shows a start of what the whole one shows",
         start + "\n" + shown);

  api::ImageToken token;
  if (json::Unmarshal(text, token) || token.Token.empty()) return 0;
  api::ImageToken hidden;
  Error err = json::Unmarshal(shown, hidden);
  Expect(!err, "a hidden answer still decodes", shown + "\n" + fuzz::Describe(err));
  Expect(hidden.Token == "<redacted>", "the token is hidden", shown);
  return 0;
}
