#include "api/log_stream.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "json/codec.h"
#include "records/instance.h"

namespace morva::api {
namespace {

using json::Codec;
using json::Kind;
using json::Path;
using json::Value;

// The records of the answer, each handed to sink once it is read. Their
// texts view the piece of the answer they were read in, where escapes are
// resolved; once a record is handed on nothing views the pieces before the
// one being read, and they are let go.
Error decodeRecords(Value& list, const Path& at, json::Document& text, LogRecordSink& sink) {
  // As a list decoded again: what an earlier one held is dropped.
  sink.Restart();
  if (list.IsNull()) return {};
  if (list.kind() != Kind::kArray) return json::TypeError(list, "list", &at);
  return list.ForEachElement([&](Value& e) -> Error {
    Record record;
    if (Error err = Codec<Record>::Decode(e, record, &at)) return err;
    sink.Take(record);
    if (text.pieces() > 1) text.DropPassed();
    return {};
  });
}

}  // namespace

Error DecodeLogRecords(size_t room, json::Refill refill, LogRecordSink& sink) {
  static constexpr std::string_view kRecords = "records";
  auto text = std::make_shared<json::Document>(json::kPassingPieces);
  text->Reserve(std::min(room, json::kPassingPieces.largest));
  // Holds the copies of the texts whose bytes are not UTF-8.
  json::TextStore store(text);
  return json::ReadArriving(
      *text, &store, refill,
      [&](Value& v) -> Error {
        if (v.IsNull()) return {};
        if (v.kind() != Kind::kObject) return json::TypeError(v, "object", nullptr);
        return v.ForEachMember([&](std::string_view key, Value& list) -> Error {
          if (key != kRecords && !json::AsciiEqualFold(kRecords, key)) return {};
          const Path at{kRecords, nullptr};
          return decodeRecords(list, at, *text, sink);
        });
      },
      json::AfterValue::kLeft);
}

}  // namespace morva::api
