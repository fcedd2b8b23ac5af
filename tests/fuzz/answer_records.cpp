// The controller's answers decoded into their records: whole, as the text
// stands in memory, and while it arrives in pieces, as the RPC layer reads
// a body of stated length. The ways must agree on the error and on the
// record (compared by writing it), and a decoded record must read back
// from its own JSON unchanged. Error answers are read in pieces as well.
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/bytes_reader.h"
#include "json/codec.h"
#include "json/document.h"
#include "records/records.h"
#include "rpc/client.h"
#include "support.h"

namespace morva::fuzz {
namespace {

using namespace morva::api;

template <class T>
std::pair<Error, std::string> DecodeWhole(std::string_view text) {
  T out{};
  Error err = json::UnmarshalDocument(std::make_shared<const json::Document>(text), out);
  return {err, err ? std::string() : json::Marshal(out)};
}

template <class T>
std::pair<Error, std::string> DecodeUnpadded(std::string_view text) {
  T out{};
  Error err = json::Unmarshal(text, out);
  return {err, err ? std::string() : json::Marshal(out)};
}

// room beyond the text stands for a stated length greater than the body.
template <class T>
std::pair<Error, std::string> DecodeArriving(std::string_view text, uint8_t seed, size_t room) {
  auto document = std::make_shared<json::Document>();
  document->Reserve(text.size() + room);
  Arrival arrival(text, seed);
  T out{};
  Error err = json::UnmarshalArriving(
      document, [&](char* to, size_t n) { return arrival.Read(to, n); }, out);
  return {err, err ? std::string() : json::Marshal(out)};
}

void ExpectAgree(const std::pair<Error, std::string>& a, const std::pair<Error, std::string>& b,
                 std::string_view what) {
  ExpectSame(a.first, b.first, what);
  Expect(a.second == b.second, what, a.second + "\n" + b.second);
}

template <class T>
void CheckAnswer(std::string_view text, uint8_t seed, size_t room) {
  const auto whole = DecodeWhole<T>(text);
  ExpectAgree(whole, DecodeUnpadded<T>(text), "decoding the text as it stands");
  ExpectAgree(whole, DecodeArriving<T>(text, 0, 0), "decoding one byte at a time");
  ExpectAgree(whole, DecodeArriving<T>(text, seed, room), "decoding in pieces");
  if (whole.first) return;
  const auto again = DecodeWhole<T>(whole.second);
  Expect(!again.first, "a written record decodes", whole.second + "\n" + Describe(again.first));
  Expect(again.second == whole.second, "a written record decodes unchanged",
         whole.second + "\n" + again.second);
}

// The name and description of an error answer do not depend on how its
// body arrives.
void CheckErrorAnswer(std::string_view text, uint8_t seed, size_t) {
  http::Reader whole{std::string(text)};
  const auto expected = rpc::parseError(whole);
  PiecedBody pieced(text, seed);
  const auto got = rpc::parseError(pieced);
  Expect(got == expected, "an error answer read in pieces",
         expected.first + " / " + expected.second + "\n" + got.first + " / " + got.second);
}

using Check = void (*)(std::string_view text, uint8_t seed, size_t room);

// Every kind of answer the controller client decodes. The first byte of an
// input picks one by its place here, so new kinds go at the end.
constexpr Check kAnswers[] = {
    CheckAnswer<std::vector<VexaInfo>>,
    CheckAnswer<VexaBrief>,
    CheckAnswer<VexaDetail>,
    CheckAnswer<std::vector<Flavor>>,
    CheckAnswer<std::vector<Region>>,
    CheckAnswer<Release>,
    CheckAnswer<ReleaseDetail>,
    CheckAnswer<DeploymentRet>,
    CheckAnswer<std::vector<Deployment>>,
    CheckAnswer<Deployment>,
    CheckAnswer<ImageToken>,
    CheckAnswer<std::vector<Image>>,
    CheckAnswer<std::string>,
    CheckAnswer<LogSearchRet>,
    CheckAnswer<std::vector<VexasInstancesListRet>>,
    CheckAnswer<std::vector<PrometheusQueryData>>,
    CheckAnswer<std::vector<Autoscaling>>,
    CheckAnswer<VexasAutoscalingsLogsRet>,
    CheckErrorAnswer,
};

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva::fuzz;
  Input in(data, size);
  const Check check = kAnswers[in.Byte() % std::size(kAnswers)];
  const uint8_t seed = in.Byte();
  const size_t room = in.Byte() % 4;
  check(in.Rest(), seed, room);
  return 0;
}
