// Services and their tasks on a Docker Swarm manager, as a local
// controller runs releases on a swarm: a service per release and region
// with its replicas, the tasks as its instances, and their output.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "docker/client.h"
#include "docker/containers.h"
#include "json/codec.h"

namespace morva::docker {

struct ServiceSpec {
  std::string name;
  std::string image;
  std::vector<std::string> env;  // "NAME=value"
  Labels labels;                 // on the service and on its containers
  uint64_t replicas = 1;
  std::vector<std::string> constraints;  // "node.labels.zarn.region==z0"
  std::string network;                   // an overlay network, or none
  uint16_t targetPort = 0;               // published by the swarm (0: none)
  int64_t nanoCPUs = 0;
  int64_t memoryBytes = 0;
};

// The service's definition as the engine takes it in a creation or an
// update.
std::string ServiceSpecBody(const ServiceSpec& spec);

// The new service's id; registryAuth (the credential of an image push or
// pull) lets the nodes pull a private image.
Result<std::string> ServiceCreate(const ContextPtr& ctx, Client& cli, const ServiceSpec& spec,
                                  const std::string& registryAuth);

struct ServiceSummary {
  std::string ID;
  std::string Name;
  uint64_t Version = 0;  // the index an update must name
  uint64_t Replicas = 0;
  std::map<std::string, std::string> Labels;
};

// The services that carry every label given (an empty value matches any).
Result<std::vector<ServiceSummary>> ServiceList(const ContextPtr& ctx, Client& cli,
                                                const Labels& labels);
// Gives the service spec, as of its version.
Error ServiceUpdate(const ContextPtr& ctx, Client& cli, const std::string& id, uint64_t version,
                    const ServiceSpec& spec, const std::string& registryAuth);
Error ServiceRemove(const ContextPtr& ctx, Client& cli, const std::string& id);

struct TaskSummary {
  std::string ID;
  uint64_t Slot = 0;
  std::string State;         // "new", "preparing", "running", "failed", ...
  std::string DesiredState;  // "running" or "shutdown"
  std::string Message, Err;
  std::string ContainerID;
  int64_t ExitCode = 0;
  std::string CreatedAt;  // RFC 3339
};

Result<std::vector<TaskSummary>> ServiceTasks(const ContextPtr& ctx, Client& cli,
                                              const std::string& serviceName);

// What the service's tasks wrote between since and until (Unix seconds;
// 0 for no bound), at most limit bytes of it; and what one task wrote
// (through the manager, wherever the task runs).
Result<std::vector<OutputLine>> ServiceOutput(const ContextPtr& ctx, Client& cli,
                                              const std::string& id, double since, double until,
                                              size_t limit);
Result<std::vector<OutputLine>> TaskOutput(const ContextPtr& ctx, Client& cli,
                                           const std::string& id, double since, double until,
                                           size_t limit);

// Whether some node of the swarm carries the label key.
Result<bool> AnyNodeLabelled(const ContextPtr& ctx, Client& cli, const std::string& key);

// Whether the daemon is a manager of a swarm (and so takes services).
Result<bool> IsSwarmManager(const ContextPtr& ctx, Client& cli);

}  // namespace morva::docker
