// The controller's answers decoded into their records: whole, as the text
// stands in memory, and while it arrives in pieces, as the RPC layer reads
// a body of stated length. The ways must agree on the error and on the
// record (compared by writing it), and a decoded record must read back
// from its own JSON unchanged. A log search's answer is also read as the
// log command reads it, its records handed on one at a time, which must
// agree with the record list, and a vexa's releases, which are views,
// with the same releases held in strings. Error answers are read in
// pieces as well.
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/log_stream.h"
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

// first is the room of the first piece, as from a stated length that may
// be more or less than the body brings. What follows the first value is
// left, as the RPC layer leaves it.
template <class T>
std::pair<Error, std::string> DecodeArriving(std::string_view text, uint8_t seed, size_t first) {
  Arrival arrival(text, seed);
  T out{};
  Error err = json::UnmarshalArriving(
      first, [&](char* to, size_t n) { return arrival.Read(to, n); }, out);
  return {err, err ? std::string() : json::Marshal(out)};
}

void ExpectAgree(const std::pair<Error, std::string>& a, const std::pair<Error, std::string>& b,
                 std::string_view what) {
  ExpectSame(a.first, b.first, what);
  Expect(a.second == b.second, what, a.second + "\n" + b.second);
}

// The records of a log search as the log command takes them, written as
// the list they make.
class writtenRecords final : public LogRecordSink {
 public:
  void Restart() override { records_.clear(); }
  void Take(const Record& record) override {
    records_ += records_.empty() ? "" : ",";
    records_ += json::Marshal(record);
  }
  std::string list() const { return R"({"records":[)" + records_ + "]}"; }

 private:
  std::string records_;
};

std::pair<Error, std::string> DecodeRecordByRecord(std::string_view text, uint8_t seed,
                                                   size_t first) {
  Arrival arrival(text, seed);
  writtenRecords records;
  Error err = DecodeLogRecords(
      first, [&](char* to, size_t n) { return arrival.Read(to, n); }, records);
  return {err, err ? std::string() : records.list()};
}

// A vexa's releases held as the Release of one release holds them: what
// the listing's views must read and write as.
struct OwnedReleases {
  std::string Mode;
  std::vector<Release> Releases;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("mode", &OwnedReleases::Mode),
                        json::Field("releases", &OwnedReleases::Releases));
  }
};

// The same with their instances, as the ReleaseDetail of one release.
struct OwnedReleaseDetails {
  std::string Mode;
  std::vector<ReleaseDetail> Releases;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("mode", &OwnedReleaseDetails::Mode),
                        json::Field("releases", &OwnedReleaseDetails::Releases));
  }
};

template <class T>
void CheckAnswer(std::string_view text, uint8_t seed, size_t first) {
  if constexpr (std::is_same_v<T, LogSearchRet>) {
    ExpectAgree(DecodeArriving<T>(text, seed, first), DecodeRecordByRecord(text, seed, first),
                "a log search's records one at a time");
  }
  if constexpr (std::is_same_v<T, VexaBrief>) {
    ExpectAgree(DecodeArriving<T>(text, seed, first), DecodeArriving<OwnedReleases>(text, 0, 1),
                "a vexa's releases as views and as strings");
  }
  if constexpr (std::is_same_v<T, VexaDetail>) {
    ExpectAgree(DecodeArriving<T>(text, seed, first),
                DecodeArriving<OwnedReleaseDetails>(text, 0, 1),
                "a vexa's releases with their instances as views and as strings");
  }
  const auto whole = DecodeWhole<T>(text);
  ExpectAgree(whole, DecodeUnpadded<T>(text), "decoding the text as it stands");
  // Decoding the first value sees what decoding the whole text does where
  // that succeeds, and the same whichever way the text arrives.
  const auto arriving = DecodeArriving<T>(text, 0, 1);
  if (!whole.first) ExpectAgree(whole, arriving, "decoding one byte at a time");
  ExpectAgree(arriving, DecodeArriving<T>(text, seed, first), "decoding in pieces");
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

using Check = void (*)(std::string_view text, uint8_t seed, size_t first);

// Every kind of answer the controller client decodes. The first byte of an
// input picks one by its place here, so new kinds go at the end.
constexpr Check kAnswers[] = {
    CheckAnswer<VexaList>,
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
    CheckAnswer<VexaInstanceGroups>,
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
  const uint8_t firstPick = in.Byte();
  const std::string_view text = in.Rest();
  // A first piece of a few bytes, of the whole text, or of far more than
  // arrives.
  const size_t firsts[] = {1 + firstPick % 8u, text.size(), text.size() + (size_t{1} << 20)};
  check(text, seed, firsts[firstPick % 3]);
  return 0;
}
