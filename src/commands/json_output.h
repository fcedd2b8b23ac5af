// The hidden --json flag of the listings: the records as one JSON
// document on standard output, named as the controller names them, for
// scripts (jq) instead of the aligned tables.
#pragma once

#include <memory>

#include "cli/command.h"
#include "commands/commands.h"
#include "commands/logger.h"
#include "json/codec.h"

namespace morva::commands {

// Adds --json to cmd, storing its value in *target.
void addJSONFlag(cli::Command& cmd, bool* target);

// Prints value as compact JSON on its own line.
template <class T>
void printJSON(const ConsoleLogger& logger, const T& value) {
  logger.Print(json::Marshal(value));
}

// What a listing without flags of its own is built with.
struct listingDeps {
  Factory f;
  std::shared_ptr<bool> json = std::make_shared<bool>(false);
};

// A listing command of spec whose run function, wrapped by wrapError, is
// run(deps, args); it takes --json.
std::unique_ptr<cli::Command> listingCommand(cli::CommandSpec spec, const Factory& f,
                                             Error (*run)(const listingDeps&,
                                                          const std::vector<std::string>&));

}  // namespace morva::commands
