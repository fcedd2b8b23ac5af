// The local controller that cases with "controller: yes" run against.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "matcher.h"

namespace morva::e2e {

class CaseController {
 public:
  virtual ~CaseController() = default;
  // Its placeholders: PORT (the loopback port it serves on), HOSTS (a host
  // configuration file for --hosts_config naming it), AK and SK (the keys
  // of an account it knows).
  virtual Vars Placeholders() const = 0;
  // What it received since the last call, one request per line as
  // "<method> <path>[?<query>]", each followed by its body on a line of
  // its own when it has one.
  virtual std::string TakeReceived() = 0;
};

// Starts a controller for one case, with extra flags of its program. Null
// when that fails; the error is in why.
std::unique_ptr<CaseController> StartCaseController(const std::vector<std::string>& flags,
                                                    std::string* why);

}  // namespace morva::e2e
