#include "docker/decode.h"

#include <simdjson.h>

namespace morva::docker {
namespace {

using simdjson::dom::element;
using simdjson::dom::object;

Error invalid(std::string_view what, simdjson::error_code code) {
  return NewError("cannot decode " + std::string(what) +
                  " from the daemon: " + simdjson::error_message(code));
}

Error wrongType(std::string_view what, std::string_view member) {
  return NewError("cannot decode " + std::string(what) + " from the daemon: member \"" +
                  std::string(member) + "\" has the wrong type");
}

// Absent and null members leave out unchanged.
bool readString(object obj, std::string_view key, std::string& out) {
  element value;
  if (obj[key].get(value) != simdjson::SUCCESS || value.is_null()) return true;
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) return false;
  out = std::string(text);
  return true;
}

bool readStrings(object obj, std::string_view key, std::vector<std::string>& out) {
  element value;
  if (obj[key].get(value) != simdjson::SUCCESS || value.is_null()) return true;
  simdjson::dom::array items;
  if (value.get(items) != simdjson::SUCCESS) return false;
  for (element item : items) {
    std::string_view text;
    if (item.get(text) != simdjson::SUCCESS) return false;
    out.emplace_back(text);
  }
  return true;
}

simdjson::error_code parse(simdjson::dom::parser& parser, std::string_view text, element& doc) {
  return parser.parse(text.data(), text.size()).get(doc);
}

}  // namespace

Result<ServerVersion> DecodeServerVersion(std::string_view body) {
  simdjson::dom::parser parser;
  element doc;
  object obj;
  if (auto code = parse(parser, body, doc); code) return invalid("the version", code);
  if (auto code = doc.get(obj); code) return invalid("the version", code);
  ServerVersion v;
  if (!readString(obj, "Version", v.Version)) return wrongType("the version", "Version");
  if (!readString(obj, "ApiVersion", v.ApiVersion)) return wrongType("the version", "ApiVersion");
  return v;
}

Result<std::vector<ImageSummary>> DecodeImageList(std::string_view body) {
  simdjson::dom::parser parser;
  element doc;
  simdjson::dom::array items;
  if (auto code = parse(parser, body, doc); code) return invalid("the image list", code);
  if (doc.is_null()) return std::vector<ImageSummary>{};
  if (auto code = doc.get(items); code) return invalid("the image list", code);
  std::vector<ImageSummary> images;
  for (element item : items) {
    object obj;
    if (auto code = item.get(obj); code) return invalid("the image list", code);
    ImageSummary& image = images.emplace_back();
    if (!readString(obj, "Id", image.ID)) return wrongType("the image list", "Id");
    if (!readStrings(obj, "RepoTags", image.RepoTags)) {
      return wrongType("the image list", "RepoTags");
    }
  }
  return images;
}

Result<std::vector<ImageDeleteItem>> DecodeImageDelete(std::string_view body) {
  simdjson::dom::parser parser;
  element doc;
  simdjson::dom::array items;
  if (auto code = parse(parser, body, doc); code) return invalid("the removal answer", code);
  if (doc.is_null()) return std::vector<ImageDeleteItem>{};
  if (auto code = doc.get(items); code) return invalid("the removal answer", code);
  std::vector<ImageDeleteItem> out;
  for (element item : items) {
    object obj;
    if (auto code = item.get(obj); code) return invalid("the removal answer", code);
    ImageDeleteItem& entry = out.emplace_back();
    if (!readString(obj, "Untagged", entry.Untagged) ||
        !readString(obj, "Deleted", entry.Deleted)) {
      return wrongType("the removal answer", "Untagged");
    }
  }
  return out;
}

Result<JSONMessage> DecodeJSONMessage(std::string_view text) {
  simdjson::dom::parser parser;
  element doc;
  object obj;
  if (auto code = parse(parser, text, doc); code) return invalid("a progress message", code);
  if (auto code = doc.get(obj); code) return invalid("a progress message", code);
  JSONMessage msg;
  for (auto [key, member] : {std::pair{"id", &msg.ID},
                             {"status", &msg.Status},
                             {"progress", &msg.Progress},
                             {"from", &msg.From},
                             {"error", &msg.ErrorMessage}}) {
    if (!readString(obj, key, *member)) return wrongType("a progress message", key);
  }
  element detail;
  if (obj["errorDetail"].get(detail) == simdjson::SUCCESS && !detail.is_null()) {
    object detailObj;
    if (detail.get(detailObj) != simdjson::SUCCESS) {
      return wrongType("a progress message", "errorDetail");
    }
    msg.HasErrorDetail = true;
    element code;
    if (detailObj["code"].get(code) == simdjson::SUCCESS && !code.is_null() &&
        code.get(msg.ErrorDetail.Code) != simdjson::SUCCESS) {
      return wrongType("a progress message", "errorDetail.code");
    }
    if (!readString(detailObj, "message", msg.ErrorDetail.Message)) {
      return wrongType("a progress message", "errorDetail.message");
    }
  }
  element aux;
  msg.HasAux = obj["aux"].get(aux) == simdjson::SUCCESS && !aux.is_null();
  return msg;
}

std::string DecodeErrorMessage(std::string_view body) {
  simdjson::dom::parser parser;
  element doc;
  object obj;
  std::string message;
  if (parse(parser, body, doc) == simdjson::SUCCESS && doc.get(obj) == simdjson::SUCCESS &&
      readString(obj, "message", message) && !message.empty()) {
    return message;
  }
  size_t begin = body.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return "";
  size_t end = body.find_last_not_of(" \t\r\n");
  return std::string(body.substr(begin, end - begin + 1));
}

}  // namespace morva::docker
