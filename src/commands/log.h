// The log command: searches the logs a release's instances wrote in one region.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

struct LogArg {
  std::string region;
  uint32_t size = 100;
  // The search itself; the parser writes these straight in.
  struct {
    std::string From, To, InstanceID, Keyword, Size, Type;
  } LogSearchArgs;
  std::string show = "simple";
};
extern LogArg logArg;

extern cli::Command logCmd;

Error logRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initLogCmd();

}  // namespace morva::commands
