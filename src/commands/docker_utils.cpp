#include "commands/docker_utils.h"

#include <charconv>

#include "base/base64.h"
#include "base/go_text.h"
#include "docker/cli_settings.h"
#include "docker/progress.h"
#include "errors/cli_error.h"
#include "json/writer.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/signals.h"
#include "platform/stamped_log.h"
#include "session/api_trace.h"
#include "xlog/xlog.h"

namespace morva::commands {
namespace {

const char kCannotConnect[] =
    "Cannot connect to the Docker daemon. Is 'docker -d' running on this host?";

// Deadline errors arrive with the client's own wording around them.
Error connectionError(const Error& err) {
  if (err.Text().find("context deadline exceeded") != std::string::npos) {
    return NewError(kCannotConnect);
  }
  return err;
}

// A part that is not a whole decimal number counts as 0.
long versionPart(std::string_view part) {
  long value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

std::string registryAuth(std::string_view token, std::string_view serverAddress,
                         std::string_view username) {
  json::Writer w;
  w.BeginObject();
  w.Key("auth").String("");
  w.Key("email").String("");
  w.Key("password").String(token);
  w.Key("serveraddress").String(serverAddress);
  w.Key("username").String(username);
  w.EndObject();
  // The engine decodes this header with the URL-safe alphabet.
  return Base64Encode(kURLEncoding, w.str());
}

// A tag is a ":" after the last "/": the port of a registry host
// ("localhost:5000/app") is none.
bool hasTag(std::string_view name) {
  size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return false;
  size_t slash = name.rfind('/');
  return slash == std::string_view::npos || colon > slash;
}

}  // namespace

cleanupStack::~cleanupStack() {
  while (!actions_.empty()) {
    auto action = std::move(actions_.back());
    actions_.pop_back();
    action();
  }
}

interruptWatcher::interruptWatcher(ContextPtr ctx, CancelFunc cancel) : cancel_(std::move(cancel)) {
  auto queue = platform::SignalQueue::NotifyInterrupts(2);
  if (!queue.ok()) return;
  task_ = std::thread([queue = queue.value, ctx = std::move(ctx), cancel = cancel_] {
    if (queue->Wait(ctx) != 0) cancel();
  });
}

interruptWatcher::~interruptWatcher() {
  cancel_();
  if (task_.joinable()) task_.join();
}

Result<std::shared_ptr<docker::Client>> obtainDockerCli(const EnvLookup& getenv,
                                                        const std::shared_ptr<OutputStream>& trace,
                                                        const std::string& reqId) {
  const docker::EnvLookup& env = getenv;
  auto host = docker::DaemonHost(env, kDockerDefaultHost);
  if (host.err) return host.err;
  // A version the user fixed is used as it is; otherwise v1.20, until a
  // daemon that no longer serves it says so.
  auto pinned = docker::PinnedAPIVersion(env);
  if (pinned.err) return pinned.err;
  std::string version = *pinned ? (*pinned)->String() : kDockerAPIVersion;
  auto choice = *pinned ? docker::VersionChoice::kFixed : docker::VersionChoice::kNegotiate;
  Result<bool> traced = apiTraceWanted(getenv(kDebugVariable));
  if (traced.err) return traced.err;
  std::shared_ptr<http::Transport> transport;
  if (*traced) {
    // A host that gives no transport is left to New, which reports it.
    auto inner = docker::Client::DefaultTransport(*host);
    if (inner.ok()) transport = traceDockerTransport(inner.value, reqId, trace);
  }
  auto cli =
      docker::Client::New(*host, version, transport, {{"User-Agent", kDockerUserAgent}}, choice);
  if (!cli.ok()) return NewError("dockerclient.NewClient error: " + Quote(cli.err.Text()));
  return cli;
}

Result<std::shared_ptr<docker::Client>> checkDockerDaemon(const ContextPtr& ctx,
                                                          cleanupStack& cleanups,
                                                          const dockerClientMaker& make) {
  auto cli = make(xlog::FromContextSafe(ctx)->ReqId());
  if (!cli.ok()) return cli.err;
  auto [queryCtx, release] = Context::WithTimeout(ctx, kDockerQueryTimeout);
  cleanups.Push(release);
  auto version = cli.value->ServerVersion(queryCtx);
  if (!version.ok()) return connectionError(version.err);
  if (Error err = checkDockerDaemonVersion(version->Version)) return err;
  return cli;
}

Error checkDockerDaemonVersion(std::string_view version) {
  std::vector<long> parts;
  for (size_t start = 0;;) {
    size_t dot = version.find('.', start);
    parts.push_back(versionPart(version.substr(start, dot - start)));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  bool old = parts[0] < 1 || (parts.size() >= 2 && parts[0] == 1 && parts[1] < 12);
  if (!old) return {};
  return errors::newVexaCliError(
      errors::ErrCodeLocalResource,
      "Docker version " + std::string(version) + " not supported, please upgrade to at least 1.12");
}

std::string stripImageName(std::string_view name) {
  size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return std::string(name);
  return std::string(name.substr(slash + 1));
}

bool isDockerImageID(std::string_view name) {
  if (name.size() != 12) return false;
  for (char c : name) {
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

Error tagDockerImage(const ContextPtr& ctx, docker::Client& cli, std::string_view imageName,
                     std::string_view imageFullName) {
  bool isID = isDockerImageID(imageName);
  std::string lookup(imageName);
  if (!hasTag(lookup)) lookup += ":latest";
  Result<std::vector<docker::ImageSummary>> images;
  {
    auto [listCtx, release] = Context::WithTimeout(ctx, kDockerQueryTimeout);
    images = cli.ImageList(listCtx, {lookup, false});
    release();
  }
  if (!images.ok()) return connectionError(images.err);
  std::string source(imageName);
  if (!isID) {
    if (images->empty()) {
      return NewError("Invalid docker image name " + Quote(lookup) +
                      " , run `docker images` to find one.");
    }
    if (images->size() > 1) {
      return NewError(
          "More than one docker images matched, please specify the docker image name with tag, "
          "for example 'ubuntu:14.04'");
    }
    source = images->front().ID;
  }
  return cli.ImageTag(ctx, source, imageFullName);
}

Result<docker::ImageInspect> inspectDockerImage(const ContextPtr& ctx, docker::Client& cli,
                                                std::string_view name) {
  auto [inspectCtx, release] = Context::WithTimeout(ctx, kDockerQueryTimeout);
  auto inspected = cli.ImageInspect(inspectCtx, name);
  release();
  if (!inspected.ok()) return connectionError(inspected.err);
  return inspected;
}

std::string genDockerAuth(std::string_view token, std::string_view serverAddress) {
  return registryAuth(token, serverAddress, "__PLOMBRIX__");
}

std::string genDockerAuthForPull(std::string_view token, std::string_view serverAddress) {
  return registryAuth(token, serverAddress, "__PLOMBRIX_PULL__");
}

void removeTaggedDockerImage(const ContextPtr& ctx, docker::Client& cli,
                             const std::string& imageFullName, OutputStream& warnings) {
  auto removed = cli.ImageRemove(ctx, imageFullName, {false, false});
  if (removed.ok()) return;
  IgnoreError(warnings.Write(platform::StampedLineText(
      "The tagged docker image deleted failed. You could delete the image by ` docker rmi " +
      imageFullName + " ` ")));
}

Error renderDockerProgress(http::Body& stream, OutputStream& out) {
  auto write = [&out](std::string_view text) { return out.Write(text); };
  return docker::DisplayJSONMessagesStream(stream, write, 0, true, nullptr);
}

Result<std::string> dockerPrivilegeFunc() {
  return std::string();
}

}  // namespace morva::commands
