#include "docker/services.h"

#include "chrono/time.h"
#include "docker/calls.h"
#include "json/writer.h"

namespace morva::docker {
namespace {

void writeLabels(json::Writer& w, const Labels& labels) {
  w.BeginObject();
  for (const auto& [key, value] : labels) w.Key(key).String(value);
  w.EndObject();
}

void writeTaskTemplate(json::Writer& w, const ServiceSpec& spec) {
  w.Key("TaskTemplate").BeginObject();
  w.Key("ContainerSpec").BeginObject();
  w.Key("Image").String(spec.image);
  w.Key("Env").BeginArray();
  for (const auto& e : spec.env) w.String(e);
  w.EndArray();
  w.Key("Labels");
  writeLabels(w, spec.labels);
  w.EndObject();
  w.Key("Resources").BeginObject().Key("Limits").BeginObject();
  if (spec.nanoCPUs > 0) w.Key("NanoCPUs").Int(spec.nanoCPUs);
  if (spec.memoryBytes > 0) w.Key("MemoryBytes").Int(spec.memoryBytes);
  w.EndObject().EndObject();
  w.Key("Placement").BeginObject().Key("Constraints").BeginArray();
  for (const auto& c : spec.constraints) w.String(c);
  w.EndArray().EndObject();
  if (!spec.network.empty()) {
    w.Key("Networks").BeginArray().BeginObject().Key("Target").String(spec.network);
    w.EndObject().EndArray();
  }
  // A task that ends is replaced, as the deploy keeps its count.
  w.Key("RestartPolicy").BeginObject().Key("Condition").String("any").EndObject();
  w.EndObject();
}

struct serviceAnswer {
  struct version {
    uint64_t Index = 0;
    static constexpr auto JsonFields() {
      return json::Fields(json::Field("Index", &version::Index));
    }
  };
  struct replicated {
    uint64_t Replicas = 0;
    static constexpr auto JsonFields() {
      return json::Fields(json::Field("Replicas", &replicated::Replicas));
    }
  };
  struct mode {
    replicated Replicated;
    static constexpr auto JsonFields() {
      return json::Fields(json::Field("Replicated", &mode::Replicated));
    }
  };
  struct spec {
    std::string Name;
    std::map<std::string, std::string> Labels;
    mode Mode;
    static constexpr auto JsonFields() {
      return json::Fields(json::Field("Name", &spec::Name), json::Field("Labels", &spec::Labels),
                          json::Field("Mode", &spec::Mode));
    }
  };
  std::string ID;
  version Version;
  spec Spec;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("ID", &serviceAnswer::ID),
                        json::Field("Version", &serviceAnswer::Version),
                        json::Field("Spec", &serviceAnswer::Spec));
  }
};

struct taskAnswer {
  struct containerStatus {
    std::string ContainerID;
    int64_t ExitCode = 0;
    static constexpr auto JsonFields() {
      return json::Fields(json::Field("ContainerID", &containerStatus::ContainerID),
                          json::Field("ExitCode", &containerStatus::ExitCode));
    }
  };
  struct status {
    std::string State, Message, Err;
    containerStatus ContainerStatus;
    static constexpr auto JsonFields() {
      return json::Fields(json::Field("State", &status::State),
                          json::Field("Message", &status::Message),
                          json::Field("Err", &status::Err),
                          json::Field("ContainerStatus", &status::ContainerStatus));
    }
  };
  std::string ID;
  uint64_t Slot = 0;
  status Status;
  std::string DesiredState;
  std::string CreatedAt;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("ID", &taskAnswer::ID), json::Field("Slot", &taskAnswer::Slot),
                        json::Field("Status", &taskAnswer::Status),
                        json::Field("DesiredState", &taskAnswer::DesiredState),
                        json::Field("CreatedAt", &taskAnswer::CreatedAt));
  }
};

struct createdAnswer {
  std::string ID;
  static constexpr auto JsonFields() { return json::Fields(json::Field("ID", &createdAnswer::ID)); }
};

struct infoAnswer {
  struct swarm {
    std::string LocalNodeState;
    bool ControlAvailable = false;
    static constexpr auto JsonFields() {
      return json::Fields(json::Field("LocalNodeState", &swarm::LocalNodeState),
                          json::Field("ControlAvailable", &swarm::ControlAvailable));
    }
  };
  swarm Swarm;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("Swarm", &infoAnswer::Swarm));
  }
};

Client::Call withAuth(Client::Call call, const std::string& registryAuth) {
  if (!registryAuth.empty()) call.extra.Set("X-Registry-Auth", registryAuth);
  return call;
}

// The output at path (a service's or a task's log endpoint), which takes
// no upper bound: the lines past until are dropped here.
Result<std::vector<OutputLine>> boundedOutput(const ContextPtr& ctx, Client& cli,
                                              const std::string& path, const std::string& whose,
                                              double since, double until, size_t limit) {
  Client::Call::Query query{{"stdout", "1"}, {"stderr", "1"}, {"timestamps", "1"}};
  if (since > 0) query.emplace_back("since", UnixSecondsText(since));
  auto lines =
      ReadOutput(cli.Open(ctx, AtEveryVersion(MakeCall("GET", path, query))), limit, whose);
  if (lines.err || until <= 0) return lines;
  std::vector<OutputLine> kept;
  for (auto& line : *lines) {
    auto t = Time::ParseRFC3339(line.time);
    if (t.ok() && static_cast<double>(t->UnixMilli()) > until * 1000) continue;
    kept.push_back(std::move(line));
  }
  return kept;
}

}  // namespace

std::string ServiceSpecBody(const ServiceSpec& spec) {
  json::Writer w;
  w.BeginObject();
  w.Key("Name").String(spec.name);
  w.Key("Labels");
  writeLabels(w, spec.labels);
  writeTaskTemplate(w, spec);
  w.Key("Mode").BeginObject().Key("Replicated").BeginObject().Key("Replicas").Uint(spec.replicas);
  w.EndObject().EndObject();
  if (spec.targetPort != 0) {
    w.Key("EndpointSpec").BeginObject().Key("Ports").BeginArray().BeginObject();
    w.Key("Protocol").String("tcp").Key("TargetPort").Uint(spec.targetPort);
    w.EndObject().EndArray().EndObject();
  }
  w.EndObject();
  return std::string(w.str());
}

Result<std::string> ServiceCreate(const ContextPtr& ctx, Client& cli, const ServiceSpec& spec,
                                  const std::string& registryAuth) {
  auto made = DecodeAnswer<createdAnswer>(
      "the new service",
      cli.Do(ctx,
             AtEveryVersion(withAuth(
                 MakeCall("POST", "/services/create", {}, ServiceSpecBody(spec)), registryAuth))));
  if (made.err) return made.err;
  return made->ID;
}

Result<std::vector<ServiceSummary>> ServiceList(const ContextPtr& ctx, Client& cli,
                                                const Labels& labels) {
  Client::Call::Query query;
  if (!labels.empty()) query.emplace_back("filters", LabelFilter(labels));
  auto got = DecodeAnswer<std::vector<serviceAnswer>>(
      "the service list", cli.Do(ctx, AtEveryVersion(MakeCall("GET", "/services", query))));
  if (got.err) return got.err;
  std::vector<ServiceSummary> out;
  out.reserve(got->size());
  for (const auto& s : *got) {
    out.push_back(ServiceSummary{.ID = s.ID,
                                 .Name = s.Spec.Name,
                                 .Version = s.Version.Index,
                                 .Replicas = s.Spec.Mode.Replicated.Replicas,
                                 .Labels = s.Spec.Labels});
  }
  return out;
}

Error ServiceUpdate(const ContextPtr& ctx, Client& cli, const std::string& id, uint64_t version,
                    const ServiceSpec& spec, const std::string& registryAuth) {
  Client::Call call = MakeCall("POST", "/services/" + id + "/update",
                               {{"version", std::to_string(version)}}, ServiceSpecBody(spec));
  return cli.Do(ctx, AtEveryVersion(withAuth(std::move(call), registryAuth))).err;
}

Error ServiceRemove(const ContextPtr& ctx, Client& cli, const std::string& id) {
  return cli.Do(ctx, AtEveryVersion(MakeCall("DELETE", "/services/" + id))).err;
}

Result<std::vector<TaskSummary>> ServiceTasks(const ContextPtr& ctx, Client& cli,
                                              const std::string& serviceName) {
  json::Writer filter;
  filter.BeginObject().Key("service").BeginObject().Key(serviceName).Bool(true);
  filter.EndObject().EndObject();
  auto got = DecodeAnswer<std::vector<taskAnswer>>(
      "the task list",
      cli.Do(ctx,
             AtEveryVersion(MakeCall("GET", "/tasks", {{"filters", std::string(filter.str())}}))));
  if (got.err) return got.err;
  std::vector<TaskSummary> out;
  out.reserve(got->size());
  for (const auto& t : *got) {
    out.push_back(TaskSummary{.ID = t.ID,
                              .Slot = t.Slot,
                              .State = t.Status.State,
                              .DesiredState = t.DesiredState,
                              .Message = t.Status.Message,
                              .Err = t.Status.Err,
                              .ContainerID = t.Status.ContainerStatus.ContainerID,
                              .ExitCode = t.Status.ContainerStatus.ExitCode,
                              .CreatedAt = t.CreatedAt});
  }
  return out;
}

Result<std::vector<OutputLine>> ServiceOutput(const ContextPtr& ctx, Client& cli,
                                              const std::string& id, double since, double until,
                                              size_t limit) {
  return boundedOutput(ctx, cli, "/services/" + id + "/logs", "service " + id, since, until, limit);
}

Result<std::vector<OutputLine>> TaskOutput(const ContextPtr& ctx, Client& cli,
                                           const std::string& id, double since, double until,
                                           size_t limit) {
  return boundedOutput(ctx, cli, "/tasks/" + id + "/logs", "task " + id, since, until, limit);
}

Result<bool> AnyNodeLabelled(const ContextPtr& ctx, Client& cli, const std::string& key) {
  struct node {
    struct spec {
      std::map<std::string, std::string> Labels;
      static constexpr auto JsonFields() {
        return json::Fields(json::Field("Labels", &spec::Labels));
      }
    };
    spec Spec;
    static constexpr auto JsonFields() { return json::Fields(json::Field("Spec", &node::Spec)); }
  };
  auto nodes = DecodeAnswer<std::vector<node>>(
      "the node list", cli.Do(ctx, AtEveryVersion(MakeCall("GET", "/nodes"))));
  if (nodes.err) return nodes.err;
  for (const auto& n : *nodes) {
    if (n.Spec.Labels.count(key)) return true;
  }
  return false;
}

Result<bool> IsSwarmManager(const ContextPtr& ctx, Client& cli) {
  auto info = DecodeAnswer<infoAnswer>("the daemon's information",
                                       cli.Do(ctx, AtEveryVersion(MakeCall("GET", "/info"))));
  if (info.err) return info.err;
  return info->Swarm.LocalNodeState == "active" && info->Swarm.ControlAvailable;
}

}  // namespace morva::docker
