// Running instances, their log search and the terminal size of an exec.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "json/compact_time.h"

namespace morva::api {

// Query of a log search; all values are texts (times as decimal epoch
// milliseconds, the size as a decimal count).
struct LogSearchArgs {
  std::string From;
  std::string To;
  std::string InstanceID;
  std::string Keyword;
  std::string Size;
  std::string Type;
  static constexpr auto QueryFields() {
    using A = LogSearchArgs;
    return json::Fields(json::Field("from", &A::From), json::Field("to", &A::To),
                        json::Field("instance_id", &A::InstanceID),
                        json::Field("keyword", &A::Keyword), json::Field("size", &A::Size),
                        json::Field("type", &A::Type));
  }
};

// One log line; Timestamp is passed on as the controller wrote it. A log
// search returns up to millions of these, so their texts are not copied:
// they view the answer held by the LogSearchRet they came in (or, for a
// record built in code, whatever texts it was given).
struct Record {
  std::string_view InstanceID;
  std::string_view Message;
  std::string_view Timestamp;
  std::string_view Type;  // the output stream
  static constexpr auto JsonFields() {
    return json::Fields(
        json::Field("instance_id", &Record::InstanceID), json::Field("message", &Record::Message),
        json::Field("timestamp", &Record::Timestamp), json::Field("type", &Record::Type));
  }
};

struct LogSearchRet {
  std::vector<Record> Records;
  // The answer and the unescaped copies that the records' texts view;
  // copies of the result share it.
  json::TextStorePtr Texts = nullptr;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("records", &LogSearchRet::Records));
  }
};

struct VexasInstancesListArgs {
  std::string Region;
  std::string ReleaseVer;
  static constexpr auto QueryFields() {
    return json::Fields(json::Field("region", &VexasInstancesListArgs::Region),
                        json::Field("release_ver", &VexasInstancesListArgs::ReleaseVer));
  }
};

// One instance of a listing, which may hold a great many: its texts view
// the copies that the VexaInstanceGroups it came in keeps (the answer is
// let go as it is read), and it is plain bytes, so that the list is
// copied a block at a time as it grows rather than held twice.
struct VexasInstance {
  CompactTime Ctime;
  std::string_view ID;
  std::string_view Status;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("ctime", &VexasInstance::Ctime),
                        json::Field("id", &VexasInstance::ID),
                        json::Field("status", &VexasInstance::Status));
  }
};

// The instances of one release in one region.
struct VexasInstancesListRet {
  std::string Region;
  std::string Verstr;
  std::vector<VexasInstance> Instances;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("region", &VexasInstancesListRet::Region),
                        json::Field("verstr", &VexasInstancesListRet::Verstr),
                        json::Field("instances", &VexasInstancesListRet::Instances));
  }
};

// The groups of an instance listing, read and written as the JSON list.
using VexaInstanceGroups = json::KeptList<VexasInstancesListRet, json::TextsIn::kCopies>;

// The body of an exec's terminal resize.
struct TtySize {
  int32_t Height = 0;
  int32_t Width = 0;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("h", &TtySize::Height), json::Field("w", &TtySize::Width));
  }
};

}  // namespace morva::api
