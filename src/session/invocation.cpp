#include "session/invocation.h"

#include "platform/env.h"
#include "platform/workdir.h"

namespace morva::commands {

std::string Invocation::cmdName() const {
  return words.size() < 2 ? std::string("morvactl") : words[0];
}

std::string Invocation::commandLinePath(const std::string& path) const {
  if (workDir.empty() || path.empty() || platform::IsAbsPath(path)) return path;
  return platform::JoinPath(workDir, path);
}

namespace {

// Read as the program starts, before any command is built.
const std::chrono::system_clock::time_point processStart = std::chrono::system_clock::now();

}  // namespace

Invocation processInvocation(std::vector<std::string> args) {
  auto getenv = [](const std::string& name) { return platform::Getenv(name); };
  return Invocation{.words = std::move(args),
                    .workDir = "",
                    .getenv = getenv,
                    .started = processStart,
                    .now = std::chrono::steady_clock::now};
}

}  // namespace morva::commands
