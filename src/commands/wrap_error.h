// Every subcommand's run function is wrapped so that a usage error shows
// the command's help instead of failing the process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace morva::commands {

// A run function that calls run; a usage error it returns is printed as
// its message, an empty line and the command's help on standard output,
// and becomes success. Every other result passes unchanged.
cli::RunFunc wrapError(cli::RunFunc run);

// A command of spec whose run function, wrapped by wrapError, is
// run(deps, args): deps are what the command is built with.
template <class Deps>
std::unique_ptr<cli::Command> wrappedCommand(cli::CommandSpec spec, Deps deps,
                                             Error (*run)(const Deps&,
                                                          const std::vector<std::string>&)) {
  auto cmd = std::make_unique<cli::Command>(std::move(spec));
  cmd->run =
      wrapError([deps = std::move(deps), run](cli::Command&, const std::vector<std::string>& args) {
        return run(deps, args);
      });
  return cmd;
}

}  // namespace morva::commands
