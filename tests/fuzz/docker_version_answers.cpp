// A daemon's refusal of the client's API version and its answer to the
// question for its range: whatever they say, the client either fails or
// goes on at a version both speak, never one the daemon said it does not
// serve.
#include <memory>
#include <string>
#include <string_view>

#include "docker/client.h"
#include "http/bytes_reader.h"
#include "support.h"

namespace morva::fuzz {
namespace {

// Answers the refused request, the question for the range and the request
// made again, in that order, and then nothing.
class ScriptedDaemon : public http::Transport {
 public:
  ScriptedDaemon(std::string header, std::string refusal, int rangeStatus, std::string range)
      : header_(std::move(header)),
        refusal_(std::move(refusal)),
        rangeStatus_(rangeStatus),
        range_(std::move(range)) {}

  Result<http::ResponsePtr> RoundTrip(http::Request&) override {
    auto resp = std::make_unique<http::Response>();
    switch (asked_++) {
      case 0:
        resp->statusCode = 400;
        resp->header.Set("Api-Version", header_);
        resp->body = std::make_unique<http::Reader>(refusal_);
        break;
      case 1:
        resp->statusCode = rangeStatus_;
        resp->body = std::make_unique<http::Reader>(range_);
        break;
      case 2:
        resp->statusCode = 200;
        resp->body = std::make_unique<http::Reader>("{}");
        break;
      default:
        return NewError("asked more than three times");
    }
    return resp;
  }

 private:
  std::string header_, refusal_;
  int rangeStatus_;
  std::string range_;
  int asked_ = 0;
};

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva;
  using fuzz::Expect;
  fuzz::Input in(data, size);
  const int rangeStatus = (in.Byte() & 1) ? 200 : 404;
  const size_t headerSize = in.Byte() % 16;
  std::string_view rest = in.Rest();
  const std::string header(rest.substr(0, headerSize));
  rest.remove_prefix(std::min(headerSize, rest.size()));
  // The refusal's text, a zero byte, the range's answer.
  const size_t cut = std::min(rest.find('\0'), rest.size());
  const std::string refusal(rest.substr(0, cut));
  const std::string range(rest.substr(std::min(cut + 1, rest.size())));

  auto transport = std::make_shared<fuzz::ScriptedDaemon>(header, refusal, rangeStatus, range);
  auto client = docker::Client::New("unix:///fuzz.sock", "1.20", transport, {},
                                    docker::VersionChoice::kNegotiate);
  Expect(client.ok(), "a client is made");
  auto version = client.value->ServerVersion(Context::Background());
  const docker::APIVersion chosen = client.value->version();
  Expect(chosen >= docker::kOldestAPIVersion && chosen <= docker::kNewestAPIVersion,
         "the version stays one the client speaks", chosen.String());
  if (version.ok()) {
    Expect(chosen != docker::APIVersion{1, 20}, "a refused version is not asked again");
  }
  return 0;
}
