// The deploy command: deploys a release to a region, or lists the deploys of a vexa.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

struct DeployArgs {
  std::string region;
  uint32_t expect = 0;
  bool all = false;
  std::string id;
};
extern DeployArgs deployArgs;

extern cli::Command deployCmd;

Error deployRun(cli::Command& cmd, const std::vector<std::string>& args);
// The listing forms: every deploy of the vexa oldest first (--all), or one by id.
Error historyRun(const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initDeployCmd();

}  // namespace morva::commands
