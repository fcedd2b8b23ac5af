// What the engine API operations take and give.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace morva::docker {

struct ServerVersion {
  std::string Version;
  std::string ApiVersion;
};

struct ImageListOptions {
  std::string MatchName;  // a "name[:tag]" the daemon filters by; empty lists all
  bool All = false;       // intermediate images too
};

struct ImageSummary {
  std::string ID;
  std::vector<std::string> RepoTags;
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
};

// One message of the daemon's progress stream. Members the renderer does
// not use are not kept.
struct JSONError {
  int64_t Code = 0;
  std::string Message;
};

struct JSONMessage {
  std::string ID;
  std::string Status;
  std::string Progress;  // the daemon's own progress text ("[==>  ] 1MB/3MB")
  std::string From;
  std::string ErrorMessage;  // the "error" member
  bool HasErrorDetail = false;
  JSONError ErrorDetail;
  bool HasAux = false;

  bool ReportsError() const { return HasErrorDetail || !ErrorMessage.empty(); }
};

}  // namespace morva::docker
