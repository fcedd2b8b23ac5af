// Reading the daemon's JSON answers.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "docker/types.h"

namespace morva::docker {

Result<ServerVersion> DecodeServerVersion(std::string_view body);
Result<std::vector<ImageSummary>> DecodeImageList(std::string_view body);
Result<docker::ImageInspect> DecodeImageInspect(std::string_view body);
Result<std::vector<ImageDeleteItem>> DecodeImageDelete(std::string_view body);
Result<JSONMessage> DecodeJSONMessage(std::string_view text);
// The text of an error answer: its "message" member when the body is a JSON
// object holding one, else the body itself without surrounding blanks.
std::string DecodeErrorMessage(std::string_view body);

}  // namespace morva::docker
