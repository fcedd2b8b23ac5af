// The controller's state: accounts own vexas, vexas hold releases, deploys,
// instances and log records. Everything here is plain data; the store
// serialises access and the persistence file reads and writes it whole.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morva::zarnlocal {

// Instants are nanoseconds since 1970-01-01 00:00:00 UTC.
using Nanos = int64_t;

struct EnvVariable {
  std::string key;
  std::string value;
};
using EnvMap = std::map<std::string, std::vector<EnvVariable>>;

struct ReleaseRec {
  std::string verstr;
  std::string desc;
  std::string image;
  std::string flavor;
  std::string network;
  std::string mountPath;
  uint32_t port = 0;
  std::string healthPath;
  uint32_t healthTimeout = 0;
  EnvMap env;
  // Absent and empty lists are kept apart: they answer null and [].
  std::optional<std::vector<std::string>> logFilePaths;
  Nanos ctime = 0;
};

struct InstanceRec {
  std::string id;
  std::string region;
  std::string verstr;
  std::string status;
  Nanos ctime = 0;
};

struct DeployRec {
  std::string id;
  std::string verstr;
  std::string region;
  uint32_t origin = 0;
  uint32_t expect = 0;
  std::string status;
  std::string message;
  Nanos ctime = 0;
};

struct LogRec {
  std::string verstr;
  std::string region;
  std::string instanceId;
  std::string message;
  std::string type;  // "stdout" or "stderr"
  int64_t ms = 0;    // epoch milliseconds
};

// A block of generated records, kept as its parameters so that a million
// records cost no memory until they are searched.
struct LogBulk {
  std::string verstr;
  std::string region;
  std::vector<std::string> instanceIds;
  uint64_t count = 0;
  int64_t startMs = 0;
};

struct ScalingRule {
  bool enabled = true;
  uint32_t minNum = 0;
  uint32_t maxNum = 0;
  uint32_t step = 0;
  uint32_t scaleUp = 0;
  uint32_t scaleDown = 0;
  Nanos ctime = 0;
  Nanos mtime = 0;
};

struct TimeTrigger {
  std::string from;
  std::string to;
  uint32_t expect = 0;
};

struct TimerRule {
  bool enabled = true;
  uint32_t defaultNum = 0;
  std::vector<TimeTrigger> triggers;
  Nanos ctime = 0;
  Nanos mtime = 0;
};

struct AutoscalingRec {
  std::string region;
  std::optional<ScalingRule> cpu;
  std::optional<ScalingRule> mem;
  std::optional<ScalingRule> reqs;
  std::optional<TimerRule> timer;
};

struct ScalingLogRec {
  std::string region;
  std::string verstr;
  std::string triggerType;
  uint32_t actual = 0;
  uint32_t expect = 0;
  std::string metric;
  std::string status;
  Nanos ctime = 0;
};

struct VexaRec {
  std::string name;
  std::string owner;  // access key of the owning account
  std::string mode;   // PRIVATE, PUBLIC or PROTECTED
  std::string desc;
  Nanos ctime = 0;
  std::vector<std::string> applicants;  // accounts granted access by apply
  std::vector<ReleaseRec> releases;
  std::vector<DeployRec> deploys;
  std::vector<InstanceRec> instances;
  std::vector<LogRec> logs;
  std::vector<LogBulk> bulkLogs;
  std::vector<AutoscalingRec> autoscalings;
  std::vector<ScalingLogRec> scalingLogs;
};

struct ImageRec {
  std::string owner;
  std::string name;
  std::string tag;
  Nanos ctime = 0;
};

struct FlavorRec {
  std::string name;
  uint32_t cpu = 0;
  uint32_t mem = 0;  // megabytes
  std::string disk;
  std::string gpu;
};

struct RegionRec {
  std::string name;
  std::string desc;
};

struct State {
  std::vector<VexaRec> vexas;
  std::vector<ImageRec> images;
  std::vector<FlavorRec> flavors;
  std::vector<RegionRec> regions;
  uint64_t seq = 0;  // source of ids
  Nanos clock = 0;   // the stepping clock's last instant, when one is used

  // Not kept: what the request being served may have changed, for the
  // save that follows it. Every vexa it looked up by name (made, removed
  // or changed), and whether it changed the images.
  std::set<std::string, std::less<>> touched;
  bool imagesTouched = false;
};

}  // namespace morva::zarnlocal
