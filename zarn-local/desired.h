// What the deploys ask the runtime for, read from the state: per vexa and
// region, the release its latest deploy names, with that deploy's count.
// And what a deploy's status says once the runtime has been asked.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "model.h"
#include "options.h"
#include "runtime/runtime.h"

namespace morva::zarnlocal {

struct Wanted {
  runtime::ReleaseSpec spec;
  std::string image;  // as the release names it
  std::string deployId;
  uint32_t expect = 0;
  uint32_t origin = 0;
  std::string status, message;  // as the state holds them now
};

// A deploy a later one of its region replaced while it was under way.
struct Superseded {
  std::string vexa, deployId, by;
};

struct Desired {
  std::vector<Wanted> placements;
  std::set<std::string> vexas;  // every vexa of the state
  std::vector<Superseded> superseded;
};

Desired ReadDesired(const State& s, const Options& opts);

// The run spec of a release in a region of a vexa its owner holds.
runtime::ReleaseSpec SpecOf(const State& s, const Options& opts, const VexaRec& v,
                            const ReleaseRec& r, const std::string& region);

// The encoded pull credential of the registry zarn-local hands out.
std::string PullCredential(const Options& opts);

// How far a deploy got, as the supervisor saw it.
struct DeployProgress {
  bool scaled = false;  // the runtime took the count
  std::string failure;  // why it failed, when it did
};

struct DeployStatus {
  std::string status, message;
};

// "failed" with the failure; "pulling" before the runtime took the count;
// "running" once expect instances run and no other lives; else "starting".
DeployStatus StatusOf(const Wanted& w, const DeployProgress& p,
                      const std::vector<runtime::Instance>& instances);

}  // namespace morva::zarnlocal
