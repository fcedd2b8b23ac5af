#include "commands/start_folder.h"

#include <optional>

#include "platform/workdir.h"

namespace morva::commands {
namespace {

// Empty until the working folder first changes.
std::optional<std::string>& startFolder() {
  static std::optional<std::string> folder;
  return folder;
}

}  // namespace

Error enterFolder(const std::string& dir) {
  if (!startFolder()) {
    Result<std::string> here = platform::Getwd();
    // Without it, paths stay as typed, as they always were.
    if (here.ok()) startFolder() = *here;
  }
  return platform::Chdir(dir);
}

std::string commandLinePath(const std::string& path) {
  if (!startFolder() || path.empty() || platform::IsAbsPath(path)) return path;
  return platform::JoinPath(*startFolder(), path);
}

}  // namespace morva::commands
