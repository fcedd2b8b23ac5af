// Where zarn-local runs the instances of its deploys: a runtime starts the
// instances of a release in a region, stops them, lists them with their
// states, and reads what they wrote between two times. The records
// runtime only keeps records; the docker runtime runs containers on a
// Docker daemon, the swarm runtime services on a swarm.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace morva::zarnlocal::runtime {

// A release in a region, of a vexa.
struct Placement {
  std::string vexa, release, region;
};

// What a deploy runs.
struct ReleaseSpec {
  Placement where;
  std::string image;             // as the daemon pulls it: registry/namespace/name:tag
  std::string registryAuth;      // the encoded credential of the pull, or empty
  std::vector<std::string> env;  // "NAME=value", PORT among them
  uint16_t port = 0;             // where the app listens (0: nowhere)
  std::string healthPath;        // empty: running once its process runs
  std::chrono::milliseconds healthTimeout{3000};
  int64_t nanoCPUs = 0;
  int64_t memoryBytes = 0;
};

enum class State { starting, running, failed };
const char* StateName(State s);  // "Starting", "Running", "Failed", as instance lists show them

struct Instance {
  std::string id;
  Placement where;
  State state = State::starting;
  std::string message;  // why it is starting or failed
  uint16_t hostPort = 0;
  std::string created;  // RFC 3339
};

struct OutputLine {
  std::string instanceId;
  std::string stream;  // "stdout" or "stderr"
  std::string time;    // RFC 3339 with nanoseconds
  std::string text;
};

// A pull of a release's image that failed: "cannot pull IMAGE: REASON".
struct PullFailure final : ErrorValue {
  PullFailure(std::string image, std::string reason, bool missing)
      : image(std::move(image)), reason(std::move(reason)), missing(missing) {}
  std::string Error() const override { return "cannot pull " + image + ": " + reason; }

  std::string image;
  std::string reason;
  bool missing;  // the registry holds no such image
};

// Whether err is a pull's failure for an image the registry does not hold.
inline bool ImageMissing(const Error& err) {
  const auto* pull = err.As<PullFailure>();
  return pull != nullptr && pull->missing;
}

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Makes expect instances of the release run where it says, replacing
  // those that failed; more are stopped, the newest first. An image the
  // registry does not hold fails it, and nothing is started.
  virtual Error Scale(const ContextPtr& ctx, const ReleaseSpec& spec, uint32_t expect) = 0;
  // Stops and removes every instance of the vexa.
  virtual Error Remove(const ContextPtr& ctx, const std::string& vexa) = 0;
  virtual Result<std::vector<Instance>> Instances(const ContextPtr& ctx,
                                                  const std::string& vexa) = 0;
  // What the instances of the placement wrote between from and to (epoch
  // milliseconds; 0 for no bound), oldest first.
  virtual Result<std::vector<OutputLine>> Output(const ContextPtr& ctx, const Placement& where,
                                                 int64_t fromMs, int64_t toMs) = 0;
};

}  // namespace morva::zarnlocal::runtime
