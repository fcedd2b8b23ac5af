// Containers and networks of the engine API, as a local controller runs
// releases with them: created from a spec, started, looked at, stopped,
// removed, found by their labels; and their output.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "docker/client.h"
#include "json/codec.h"

namespace morva::docker {

using Labels = std::map<std::string, std::string>;

struct ContainerSpec {
  std::string name;  // empty: the daemon names it
  std::string image;
  std::vector<std::string> cmd;  // empty: the image's own
  std::vector<std::string> env;  // "NAME=value"
  Labels labels;
  std::string network;  // empty: the daemon's default
  // A TCP port of the container published on 127.0.0.1 at a port the
  // daemon picks (0: none).
  uint16_t publishedPort = 0;
  int64_t nanoCPUs = 0;     // 0: no limit
  int64_t memoryBytes = 0;  // 0: no limit
};

// The body of a container's creation at any version the client speaks.
std::string ContainerCreateBody(const ContainerSpec& spec);

// The new container's id.
Result<std::string> ContainerCreate(const ContextPtr& ctx, Client& cli, const ContainerSpec& spec);
Error ContainerStart(const ContextPtr& ctx, Client& cli, const std::string& id);
// Stops it, killing it after timeoutSeconds; one already stopped is no error.
Error ContainerStop(const ContextPtr& ctx, Client& cli, const std::string& id, int timeoutSeconds);
// Removes it, running or not when force; its anonymous volumes too.
Error ContainerRemove(const ContextPtr& ctx, Client& cli, const std::string& id, bool force);

struct ContainerSummary {
  std::string ID;
  std::vector<std::string> Names;
  std::string Image;
  std::string State;   // "created", "running", "exited", ...
  std::string Status;  // the daemon's words: "Up 2 minutes", "Exited (1) 3 seconds ago"
  std::map<std::string, std::string> Labels;
  int64_t Created = 0;  // Unix seconds
  static constexpr auto JsonFields() {
    using C = ContainerSummary;
    return json::Fields(json::Field("Id", &C::ID), json::Field("Names", &C::Names),
                        json::Field("Image", &C::Image), json::Field("State", &C::State),
                        json::Field("Status", &C::Status), json::Field("Labels", &C::Labels),
                        json::Field("Created", &C::Created));
  }
};

// The containers (stopped ones too) that carry every label given: a label
// with an empty value matches any value.
Result<std::vector<ContainerSummary>> ContainerList(const ContextPtr& ctx, Client& cli,
                                                    const Labels& labels);

struct ContainerState {
  std::string status;  // "running", "exited", ...
  bool running = false;
  int64_t exitCode = 0;
  std::string startedAt, finishedAt;  // RFC 3339
  uint16_t hostPort = 0;              // where the published port is, when it is
};

Result<ContainerState> ContainerInspect(const ContextPtr& ctx, Client& cli, const std::string& id,
                                        uint16_t publishedPort);

// One line a container wrote, with the daemon's time stamp.
struct OutputLine {
  std::string stream;  // "stdout" or "stderr"
  std::string time;    // RFC 3339 with nanoseconds, as the daemon stamps it
  std::string text;    // without its line end
};

// What the container wrote between since and until (Unix seconds, with a
// fraction; 0 for no bound), at most limit bytes of it.
Result<std::vector<OutputLine>> ContainerOutput(const ContextPtr& ctx, Client& cli,
                                                const std::string& id, double since, double until,
                                                size_t limit);

// An output stream the daemon answered with, read up to limit bytes and
// split; whose names it in the error past the limit.
Result<std::vector<OutputLine>> ReadOutput(Result<std::unique_ptr<http::Body>> stream, size_t limit,
                                           const std::string& whose);

// Splits the daemon's multiplexed output stream (a header of 8 bytes
// before each frame: the stream, three zero bytes, the length in big-endian
// order) of a container without a terminal into time-stamped lines. A
// stream cut short, or a frame of another stream, is an error.
Result<std::vector<OutputLine>> SplitOutput(std::string_view stream);

// A user-defined bridge network of that name, made with labels unless it
// exists; its id. Should two programs have made one of the name at once,
// every caller takes the one made first, and the other's maker removes it.
Result<std::string> EnsureNetwork(const ContextPtr& ctx, Client& cli, const std::string& name,
                                  const Labels& labels);
Error NetworkRemove(const ContextPtr& ctx, Client& cli, const std::string& name);

}  // namespace morva::docker
