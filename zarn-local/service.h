// What every handler works with: the settings, the keys, the state, and
// the request it answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "auth.h"
#include "options.h"
#include "router.h"
#include "state_lock.h"
#include "store.h"
#include "supervisor.h"

namespace morva::zarnlocal {

struct Service {
  Options opts;
  KeyRing keys;
  Store store;
  StateLock stateLock;  // held while the process runs, when the state is kept
  // Runs the deploys' instances; none for the records runtime, whose
  // instances are records of the state.
  std::unique_ptr<Supervisor> supervisor;
};

// One authenticated request. The handler runs with the store locked.
struct Call {
  Service& svc;
  State& state;
  std::string account;              // access key of the signer
  std::vector<std::string> params;  // decoded path parameters
  Query query;
  std::string_view body;

  Store& store() { return svc.store; }
  const Options& opts() const { return svc.opts; }
};

// The route groups, one file each.
void AddVexaRoutes(Router& r);
void AddReleaseRoutes(Router& r);
void AddDeploymentRoutes(Router& r);
void AddInstanceRoutes(Router& r);
void AddLogRoutes(Router& r);
void AddCatalogRoutes(Router& r);
void AddImageRoutes(Router& r);
void AddMonitorDescExecRoutes(Router& r);
void AddAutoscalingRoutes(Router& r);

// Starts or stops instances of the release in the region until `expect`
// run, writing their log records; returns how many ran before.
uint32_t ScaleInstances(Call& c, VexaRec& v, const ReleaseRec& r, const std::string& region,
                        uint32_t expect, Nanos now);

// Adds `count` generated log records to the release in the region, making
// the vexa (owned by the caller) and the release when they do not exist.
morva::Error SeedLogs(Call& c, const std::string& vexa, const std::string& verstr,
                      const std::string& region, uint64_t count);

// Lists name:tag among the caller's images (again, with a new time).
void RegisterImage(Call& c, const std::string& name, const std::string& tag);

// Every route of the controller API.
Router ApiRouter();

// The catalogue a fresh controller starts with.
void SetDefaultCatalog(State& s);

}  // namespace morva::zarnlocal
