// The real binary run in a sandbox with the environment the golden cases
// give it, for the tests that need more than a case file can say: where
// its output goes, which libraries it finds, how it ends.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "process.h"
#include "sandbox.h"

namespace morva::e2e {

inline ProcessSpec ToolRun(const Sandbox& box, const std::vector<std::string>& args) {
  ProcessSpec spec;
  spec.program = MORVA_E2E_BINARY;
  spec.argv = {"morvactl"};
  spec.env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + box.home.string()};
  spec.dir = box.work.string();
  for (const char* name : {"TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) spec.env.push_back(std::string(name) + "=" + value);
  }
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  return spec;
}

}  // namespace morva::e2e
