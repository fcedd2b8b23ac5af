// An invocation of the tests' own: the words typed, the folder the command
// started in and the variables it reads, none of them the process's; it
// starts now, on the system's clock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/invocation.h"

namespace morva::commands::testing {

inline Invocation testInvocation(std::map<std::string, std::string> env = {},
                                 std::vector<std::string> words = {"morvactl"},
                                 std::string workDir = "") {
  auto vars = std::make_shared<const std::map<std::string, std::string>>(std::move(env));
  return Invocation{.words = std::move(words),
                    .workDir = std::move(workDir),
                    .getenv =
                        [vars](const std::string& name) {
                          auto found = vars->find(name);
                          return found == vars->end() ? std::string() : found->second;
                        },
                    .started = std::chrono::system_clock::now(),
                    .now = std::chrono::steady_clock::now};
}

}  // namespace morva::commands::testing
