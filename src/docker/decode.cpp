/*
 * Turns the daemon's JSON bodies into typed results. The typed decoders differ just in the target
 * type and in the phrase their error text carries; the shared template does the work and hands
 * back either a filled value or an error, not a half-read value. DecodeErrorMessage goes its own
 * way, since it has no error to return and falls back to the raw text.
 */
#include "docker/decode.h"

#include "json/codec.h"

namespace morva::docker {
namespace {

template <class T>
Result<T> decode(std::string_view what, std::string_view body) {
  T out{};
  if (Error err = json::Unmarshal(body, out)) {
    return NewError("cannot decode " + std::string(what) + " from the daemon: " + err.Text());
  }
  return out;
}

struct errorAnswer {
  std::string message;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("message", &errorAnswer::message));
  }
};

}  // namespace

Result<ServerVersion> DecodeServerVersion(std::string_view body) {
  return decode<ServerVersion>("the version", body);
}

Result<std::vector<ImageSummary>> DecodeImageList(std::string_view body) {
  return decode<std::vector<ImageSummary>>("the image list", body);
}

Result<ImageInspect> DecodeImageInspect(std::string_view body) {
  return decode<ImageInspect>("the image inspection", body);
}

Result<std::vector<ImageDeleteItem>> DecodeImageDelete(std::string_view body) {
  return decode<std::vector<ImageDeleteItem>>("the removal answer", body);
}

Result<JSONMessage> DecodeJSONMessage(std::string_view text) {
  return decode<JSONMessage>("a progress message", text);
}

std::string DecodeErrorMessage(std::string_view body) {
  errorAnswer answer;
  // An empty message counts as none, so the caller gets the raw body instead of a blank text.
  if (!json::Unmarshal(body, answer) && !answer.message.empty()) return answer.message;
  size_t begin = body.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return "";
  size_t end = body.find_last_not_of(" \t\r\n");
  // The end is the index of the last kept byte, hence the + 1: " no\n" gives begin 1, end 2 and
  // length 2.
  return std::string(body.substr(begin, end - begin + 1));
}

}  // namespace morva::docker
