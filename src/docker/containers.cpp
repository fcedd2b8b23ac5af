#include "docker/containers.h"

#include <cstdio>
#include <limits>
#include <tuple>

#include "base/io.h"
#include "chrono/time.h"
#include "docker/calls.h"
#include "docker/request.h"
#include "json/writer.h"

namespace morva::docker {
namespace {

std::string portKey(uint16_t port) {
  return std::to_string(port) + "/tcp";
}

struct idAnswer {
  std::string Id;
  static constexpr auto JsonFields() { return json::Fields(json::Field("Id", &idAnswer::Id)); }
};

struct portBinding {
  std::string HostIp, HostPort;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("HostIp", &portBinding::HostIp),
                        json::Field("HostPort", &portBinding::HostPort));
  }
};

struct inspected {
  struct state {
    std::string Status;
    bool Running = false;
    int64_t ExitCode = 0;
    std::string StartedAt, FinishedAt;
    static constexpr auto JsonFields() {
      return json::Fields(
          json::Field("Status", &state::Status), json::Field("Running", &state::Running),
          json::Field("ExitCode", &state::ExitCode), json::Field("StartedAt", &state::StartedAt),
          json::Field("FinishedAt", &state::FinishedAt));
    }
  };
  struct network {
    std::map<std::string, std::vector<portBinding>> Ports;
    static constexpr auto JsonFields() {
      return json::Fields(json::Field("Ports", &network::Ports));
    }
  };
  state State;
  network NetworkSettings;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("State", &inspected::State),
                        json::Field("NetworkSettings", &inspected::NetworkSettings));
  }
};

}  // namespace

std::string ContainerCreateBody(const ContainerSpec& spec) {
  json::Writer w;
  w.BeginObject();
  w.Key("Image").String(spec.image);
  if (!spec.cmd.empty()) {
    w.Key("Cmd").BeginArray();
    for (const auto& word : spec.cmd) w.String(word);
    w.EndArray();
  }
  w.Key("Env").BeginArray();
  for (const auto& e : spec.env) w.String(e);
  w.EndArray();
  w.Key("Labels").BeginObject();
  for (const auto& [key, value] : spec.labels) w.Key(key).String(value);
  w.EndObject();
  if (spec.publishedPort != 0) {
    w.Key("ExposedPorts").BeginObject().Key(portKey(spec.publishedPort)).BeginObject().EndObject();
    w.EndObject();
  }
  w.Key("HostConfig").BeginObject();
  if (spec.publishedPort != 0) {
    // An empty host port lets the daemon pick a free one.
    w.Key("PortBindings").BeginObject().Key(portKey(spec.publishedPort)).BeginArray();
    w.BeginObject().Key("HostIp").String("127.0.0.1").Key("HostPort").String("").EndObject();
    w.EndArray().EndObject();
  }
  if (spec.nanoCPUs > 0) w.Key("NanoCpus").Int(spec.nanoCPUs);
  if (spec.memoryBytes > 0) w.Key("Memory").Int(spec.memoryBytes);
  if (!spec.network.empty()) w.Key("NetworkMode").String(spec.network);
  w.EndObject();
  w.EndObject();
  return std::string(w.str());
}

Result<std::string> ContainerCreate(const ContextPtr& ctx, Client& cli, const ContainerSpec& spec) {
  Client::Call::Query query;
  if (!spec.name.empty()) query.emplace_back("name", spec.name);
  auto made = DecodeAnswer<idAnswer>(
      "the new container", cli.Do(ctx, AtEveryVersion(MakeCall("POST", "/containers/create", query,
                                                               ContainerCreateBody(spec)))));
  if (made.err) return made.err;
  return made->Id;
}

Error ContainerStart(const ContextPtr& ctx, Client& cli, const std::string& id) {
  return cli.Do(ctx, AtEveryVersion(MakeCall("POST", "/containers/" + id + "/start"))).err;
}

Error ContainerStop(const ContextPtr& ctx, Client& cli, const std::string& id, int timeoutSeconds) {
  return cli
      .Do(ctx, AtEveryVersion(MakeCall("POST", "/containers/" + id + "/stop",
                                       {{"t", std::to_string(timeoutSeconds)}})))
      .err;
}

Error ContainerRemove(const ContextPtr& ctx, Client& cli, const std::string& id, bool force) {
  Client::Call::Query query{{"v", "1"}};
  if (force) query.emplace_back("force", "1");
  return cli.Do(ctx, AtEveryVersion(MakeCall("DELETE", "/containers/" + id, query))).err;
}

Result<std::vector<ContainerSummary>> ContainerList(const ContextPtr& ctx, Client& cli,
                                                    const Labels& labels) {
  Client::Call::Query query{{"all", "1"}};
  if (!labels.empty()) query.emplace_back("filters", LabelFilter(labels));
  return DecodeAnswer<std::vector<ContainerSummary>>(
      "the container list",
      cli.Do(ctx, AtEveryVersion(MakeCall("GET", "/containers/json", query))));
}

Result<ContainerState> ContainerInspect(const ContextPtr& ctx, Client& cli, const std::string& id,
                                        uint16_t publishedPort) {
  auto got = DecodeAnswer<inspected>(
      "the container", cli.Do(ctx, AtEveryVersion(MakeCall("GET", "/containers/" + id + "/json"))));
  if (got.err) return got.err;
  ContainerState out;
  out.status = got->State.Status;
  out.running = got->State.Running;
  out.exitCode = got->State.ExitCode;
  out.startedAt = got->State.StartedAt;
  out.finishedAt = got->State.FinishedAt;
  auto ports = got->NetworkSettings.Ports.find(portKey(publishedPort));
  if (publishedPort != 0 && ports != got->NetworkSettings.Ports.end()) {
    for (const auto& binding : ports->second) {
      unsigned port = 0;
      if (std::sscanf(binding.HostPort.c_str(), "%5u", &port) == 1 && port < 65536) {
        out.hostPort = static_cast<uint16_t>(port);
        break;
      }
    }
  }
  return out;
}

Result<std::vector<OutputLine>> ContainerOutput(const ContextPtr& ctx, Client& cli,
                                                const std::string& id, double since, double until,
                                                size_t limit) {
  Client::Call::Query query{{"stdout", "1"}, {"stderr", "1"}, {"timestamps", "1"}};
  if (since > 0) query.emplace_back("since", UnixSecondsText(since));
  if (until > 0) query.emplace_back("until", UnixSecondsText(until));
  return ReadOutput(
      cli.Open(ctx, AtEveryVersion(MakeCall("GET", "/containers/" + id + "/logs", query))), limit,
      "container " + id);
}

Result<std::vector<OutputLine>> ReadOutput(Result<std::unique_ptr<http::Body>> stream, size_t limit,
                                           const std::string& whose) {
  if (stream.err) return stream.err;
  std::string bytes;
  char buf[64 * 1024];
  for (;;) {
    auto got = stream.value->Read(buf, sizeof buf);
    bytes.append(buf, got.value);
    if (bytes.size() > limit) {
      IgnoreError(stream.value->Close());
      return NewError("the output of " + whose + " is more than " + std::to_string(limit) +
                      " bytes");
    }
    if (got.err.Is(ErrEOF)) break;
    if (got.err) {
      IgnoreError(stream.value->Close());
      return got.err;
    }
  }
  IgnoreError(stream.value->Close());
  return SplitOutput(bytes);
}

Result<std::vector<OutputLine>> SplitOutput(std::string_view stream) {
  std::vector<OutputLine> lines;
  // Frames need not end at line ends: a line is what lies between them.
  std::string pending[3];
  auto flush = [&](int which, bool all) {
    std::string& text = pending[which];
    for (size_t end; (end = text.find('\n')) != std::string::npos || (all && !text.empty());) {
      std::string line = end == std::string::npos ? text : text.substr(0, end);
      text.erase(0, end == std::string::npos ? text.size() : end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t space = line.find(' ');
      OutputLine out;
      out.stream = which == 1 ? "stdout" : "stderr";
      if (space == std::string::npos) {
        out.time = line;
      } else {
        out.time = line.substr(0, space);
        out.text = line.substr(space + 1);
      }
      lines.push_back(std::move(out));
    }
  };
  while (!stream.empty()) {
    if (stream.size() < 8) return NewError("the output stream ends inside a frame's header");
    auto which = static_cast<unsigned char>(stream[0]);
    if ((which != 1 && which != 2) || stream[1] != 0 || stream[2] != 0 || stream[3] != 0) {
      return NewError("the output stream holds no frame header where one is due");
    }
    uint32_t size = 0;
    for (int i = 4; i < 8; ++i) size = size << 8 | static_cast<unsigned char>(stream[i]);
    stream.remove_prefix(8);
    if (size > stream.size()) return NewError("the output stream ends inside a frame");
    pending[which].append(stream.substr(0, size));
    stream.remove_prefix(size);
    flush(which, false);
  }
  flush(1, true);
  flush(2, true);
  return lines;
}

namespace {

struct networkSummary {
  std::string Name, Id, Created;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("Name", &networkSummary::Name),
                        json::Field("Id", &networkSummary::Id),
                        json::Field("Created", &networkSummary::Created));
  }
};

// When a network was made, in an order every caller sees alike; one whose
// time cannot be read counts as newest.
std::tuple<int64_t, int32_t, std::string> madeOrder(const networkSummary& n) {
  auto t = Time::ParseRFC3339(n.Created);
  if (t.err) return {std::numeric_limits<int64_t>::max(), 0, n.Id};
  return {t->Unix(), t->Nanosecond(), n.Id};
}

// The id of the network of that name that every caller takes alike: the
// oldest (then the least id), should two programs that made it at once
// have left two. Empty when there is none.
Result<std::string> networkNamed(const ContextPtr& ctx, Client& cli, const std::string& name) {
  json::Writer filter;
  filter.BeginObject().Key("name").BeginObject().Key(name).Bool(true).EndObject().EndObject();
  auto all = DecodeAnswer<std::vector<networkSummary>>(
      "the network list",
      cli.Do(ctx, AtEveryVersion(
                      MakeCall("GET", "/networks", {{"filters", std::string(filter.str())}}))));
  if (all.err) return all.err;
  const networkSummary* first = nullptr;
  for (const auto& n : *all) {
    // The filter also matches names that only hold this one.
    if (n.Name != name) continue;
    if (!first || madeOrder(n) < madeOrder(*first)) {
      first = &n;
    }
  }
  return first ? first->Id : std::string();
}

}  // namespace

Result<std::string> EnsureNetwork(const ContextPtr& ctx, Client& cli, const std::string& name,
                                  const Labels& labels) {
  auto found = networkNamed(ctx, cli, name);
  if (found.err || !found->empty()) return found;
  json::Writer w;
  w.BeginObject().Key("Name").String(name).Key("Driver").String("bridge");
  w.Key("CheckDuplicate").Bool(true).Key("Labels").BeginObject();
  for (const auto& [key, value] : labels) w.Key(key).String(value);
  w.EndObject().EndObject();
  auto made = DecodeAnswer<idAnswer>(
      "the new network",
      cli.Do(ctx, AtEveryVersion(MakeCall("POST", "/networks/create", {}, std::string(w.str())))));
  if (made.err) return made.err;
  // Another program may have made one of the name at the same time: the
  // daemon then starts no container on either (it finds a container's
  // network by name). The one made first stays, and whoever made another
  // removes its own, on which nothing runs yet.
  auto kept = networkNamed(ctx, cli, name);
  if (kept.ok() && !kept->empty() && *kept != made->Id) {
    IgnoreError(cli.Do(ctx, AtEveryVersion(MakeCall("DELETE", "/networks/" + made->Id))).err);
  }
  return kept;
}

Error NetworkRemove(const ContextPtr& ctx, Client& cli, const std::string& name) {
  return cli.Do(ctx, AtEveryVersion(MakeCall("DELETE", "/networks/" + name))).err;
}

}  // namespace morva::docker
