// The release description file "zarn.yaml": its default text and the
// record it is read into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/release.h"

namespace morva::releasefile {

inline constexpr std::string_view defaultSpecFileName = "zarn.yaml";

// The commented file that release --mkconfig writes.
extern const std::string_view defaultSpec;

// The file's content. Absent optional members were missing or empty in
// the file; the release body and the build summary tell them apart from
// empty ones.
struct buildArgs {
  std::string VexaName;
  std::string Verstr;
  std::string Desc;
  std::string Image;
  std::string Flavor;
  uint32_t Port = 0;
  std::string MountPath;
  api::HealthCheck HealthCk;
  api::LogPaths LogFilePaths;
  api::EnvMap Env;
};

// Reads a description file. Unknown keys are ignored and keys without a
// value leave their member empty; a value of the wrong kind (a mapping
// where text belongs, a port that is not an unsigned number) fails with
// the YAML reader's message. A quoted number ("80") is a text, so it fails
// for a number member, with a message that names the member.
Result<buildArgs> decodeBuildArgs(std::string_view text);

}  // namespace morva::releasefile
