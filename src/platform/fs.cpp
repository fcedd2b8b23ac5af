#include "platform/fs.h"

namespace morva::platform {

bool IsNotExist(const Error& err) {
  const auto* pathErr = err.As<PathError>();
  return pathErr != nullptr && pathErr->NotExist();
}

Error NotRegularFileError(const std::string& path, int code) {
  return MakeError<PathError>("open", path, code, "not a regular file", false);
}

Error FileTooLargeError(const std::string& path, int code, size_t limit) {
  std::string size = std::to_string(limit) + " bytes";
  if (limit % (1024 * 1024) == 0) {
    size = std::to_string(limit / (1024 * 1024)) + " MiB";
  } else if (limit % 1024 == 0) {
    size = std::to_string(limit / 1024) + " KiB";
  }
  return MakeError<PathError>("read", path, code, "file too large, over " + size, false);
}

}  // namespace morva::platform
