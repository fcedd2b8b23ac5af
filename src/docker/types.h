// What the engine API operations take and give.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "json/any.h"
#include "json/codec.h"

namespace morva::docker {

struct ServerVersion {
  std::string Version;
  std::string ApiVersion;     // the newest API version the daemon serves
  std::string MinAPIVersion;  // its oldest (from API 1.25 on)
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("Version", &ServerVersion::Version),
                        json::Field("ApiVersion", &ServerVersion::ApiVersion),
                        json::Field("MinAPIVersion", &ServerVersion::MinAPIVersion));
  }
};

struct ImageListOptions {
  std::string MatchName;  // a "name[:tag]" the daemon filters by; empty lists all
  bool All = false;       // intermediate images too
};

struct ImageSummary {
  std::string ID;
  std::vector<std::string> RepoTags;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("Id", &ImageSummary::ID),
                        json::Field("RepoTags", &ImageSummary::RepoTags));
  }
};

// What the tool reads of an image's inspection.
struct ImageInspect {
  std::string ID;
  std::vector<std::string> RepoTags;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("Id", &ImageInspect::ID),
                        json::Field("RepoTags", &ImageInspect::RepoTags));
  }
};

// Asked for a fresh credential when the daemon answers 401; the request is
// then made once more with what it returns.
using RequestPrivilegeFunc = std::function<Result<std::string>()>;

// Options of push and pull: All transfers every tag of the repository;
// RegistryAuth is the encoded credential sent as "X-Registry-Auth".
struct ImageTransferOptions {
  bool All = false;
  std::string RegistryAuth;
  RequestPrivilegeFunc PrivilegeFunc;
};
using ImagePushOptions = ImageTransferOptions;
using ImagePullOptions = ImageTransferOptions;

struct ImageRemoveOptions {
  bool Force = false;
  bool PruneChildren = false;
};

struct ImageDeleteItem {
  std::string Untagged;
  std::string Deleted;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("Untagged", &ImageDeleteItem::Untagged),
                        json::Field("Deleted", &ImageDeleteItem::Deleted));
  }
};

// One message of the daemon's progress stream. Members the renderer does
// not use are not kept.
struct JSONError {
  int64_t Code = 0;
  std::string Message;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("code", &JSONError::Code),
                        json::Field("message", &JSONError::Message));
  }
};

struct JSONMessage {
  std::string ID;
  std::string Status;
  std::string Progress;  // the daemon's own progress text ("[==>  ] 1MB/3MB")
  std::string From;
  std::string ErrorMessage;  // the "error" member
  std::optional<JSONError> ErrorDetail;
  std::optional<json::Any> Aux;

  bool ReportsError() const { return ErrorDetail || !ErrorMessage.empty(); }
  static constexpr auto JsonFields() {
    return json::Fields(
        json::Field("id", &JSONMessage::ID), json::Field("status", &JSONMessage::Status),
        json::Field("progress", &JSONMessage::Progress), json::Field("from", &JSONMessage::From),
        json::Field("error", &JSONMessage::ErrorMessage),
        json::Field("errorDetail", &JSONMessage::ErrorDetail),
        json::Field("aux", &JSONMessage::Aux));
  }
};

}  // namespace morva::docker
