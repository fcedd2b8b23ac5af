// A client of the Docker Engine API: the few operations the image commands
// need, over the program's HTTP transports.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "docker/api_version.h"
#include "docker/endpoint.h"
#include "docker/types.h"
#include "http/message.h"

namespace morva::docker {

// An error status the daemon answered with, and the message it gave.
class ErrorResponse : public ErrorValue {
 public:
  ErrorResponse(int status, std::string message)
      : StatusCode(status), Message(std::move(message)) {}
  std::string Error() const override { return "Error response from daemon: " + Message; }

  int StatusCode;
  std::string Message;
};

// Whether err is the daemon's answer that what was asked for does not
// exist.
bool IsErrNotFound(const Error& err);

// A daemon that serves none of the API versions this client speaks. An
// end of its range that it did not tell is empty.
class UnsupportedAPIVersions : public ErrorValue {
 public:
  UnsupportedAPIVersions(std::string host, std::optional<APIVersion> oldest,
                         std::optional<APIVersion> newest)
      : host_(std::move(host)), oldest_(oldest), newest_(newest) {}
  std::string Error() const override;

 private:
  std::string host_;
  std::optional<APIVersion> oldest_, newest_;
};

// How a client picks the API version of its requests.
enum class VersionChoice {
  kFixed,      // every request at the version given
  kNegotiate,  // the version given until the daemon refuses it as too old,
               // then the newest version both sides speak
};

class Client {
 public:
  // A client of the daemon at host ("unix:///var/run/docker.sock",
  // "tcp://127.0.0.1:2375") speaking API version (for example "v1.20" or
  // "1.20") in every path. A null transport means the platform's default
  // for the endpoint. headers are sent with every request. An endpoint that
  // cannot be reached fails every operation with "Cannot connect to the
  // Docker daemon at <host>. Is the docker daemon running?", one that the
  // system does not allow with "permission denied while trying to connect
  // to the Docker daemon socket at <host>: <the transport's error>".
  //
  // With VersionChoice::kNegotiate, the first request the daemon refuses
  // as too old makes the client ask the daemon's range (the unversioned
  // "/version") and send that request, and every later one, at the newest
  // version both speak; a daemon that serves none of this client's
  // versions fails it with UnsupportedAPIVersions.
  static Result<std::shared_ptr<Client>> New(std::string_view host, std::string_view version,
                                             std::shared_ptr<http::Transport> transport,
                                             const std::map<std::string, std::string>& headers,
                                             VersionChoice choice = VersionChoice::kFixed);
  // The transport New takes for host when it is given none.
  static Result<std::shared_ptr<http::Transport>> DefaultTransport(std::string_view host);

  Result<docker::ServerVersion> ServerVersion(const ContextPtr& ctx);
  Result<std::vector<ImageSummary>> ImageList(const ContextPtr& ctx,
                                              const ImageListOptions& options);
  // The image ref (an id or a reference) names; IsErrNotFound when it
  // names none.
  Result<docker::ImageInspect> ImageInspect(const ContextPtr& ctx, std::string_view ref);
  // Gives the image source (an id or reference) the reference target.
  Error ImageTag(const ContextPtr& ctx, std::string_view source, std::string_view target);
  // Push and pull answer with the daemon's progress stream, to be read to
  // its end and closed by the caller.
  Result<std::unique_ptr<http::Body>> ImagePush(const ContextPtr& ctx, std::string_view ref,
                                                const ImagePushOptions& options);
  Result<std::unique_ptr<http::Body>> ImagePull(const ContextPtr& ctx, std::string_view ref,
                                                const ImagePullOptions& options);
  Result<std::vector<ImageDeleteItem>> ImageRemove(const ContextPtr& ctx, std::string_view ref,
                                                   const ImageRemoveOptions& options);

  const Endpoint& endpoint() const { return endpoint_; }
  // The version requests are sent at now.
  APIVersion version() const;

  // One request as an operation sends it at a given version: the path
  // after the version ("/images/json"), the query and headers of its own,
  // and a JSON body (none when empty).
  struct Call {
    using Query = std::vector<std::pair<std::string, std::string>>;
    std::string method;
    std::string path;
    Query query;
    http::Header extra;
    std::string body;
  };
  using CallAt = std::function<Call(const APIVersion&)>;

  // Any other request of the engine API, in the form at builds for the
  // version it is sent at: the body of its success read whole, or the
  // success's stream (to be read to its end and closed by the caller).
  Result<std::string> Do(const ContextPtr& ctx, const CallAt& at);
  Result<std::unique_ptr<http::Body>> Open(const ContextPtr& ctx, const CallAt& at);

 private:
  Client(std::string host, Endpoint endpoint, APIVersion version, VersionChoice choice,
         std::shared_ptr<http::Transport> transport, http::Header headers);
  // One round trip; prefix is "/v<version>", or empty for the daemon's
  // unversioned routes.
  Result<http::ResponsePtr> exchange(const ContextPtr& ctx, const std::string& prefix,
                                     const Call& call);
  // Sends at the current version, negotiating once when the daemon
  // refuses it; an error status becomes the daemon's ErrorResponse.
  Result<http::ResponsePtr> send(const ContextPtr& ctx, const CallAt& at);
  // send, and the body of the success read whole.
  Result<std::string> call(const ContextPtr& ctx, const CallAt& at);
  // The version to go on with after the daemon refused refused; the
  // refusal itself when the daemon does not say what it serves.
  Result<APIVersion> negotiate(const ContextPtr& ctx, const APIVersion& refused,
                               const std::string& advertised, const Error& refusal);
  Result<std::unique_ptr<http::Body>> transfer(const ContextPtr& ctx, const CallAt& at,
                                               const ImageTransferOptions& options);

  std::string host_;  // as given, for error texts
  Endpoint endpoint_;
  std::shared_ptr<http::Transport> transport_;
  http::Header headers_;
  mutable std::mutex mu_;  // guards the two below
  APIVersion version_;
  bool mayNegotiate_;
};

// Splits "repo[:tag]" at the tag's colon; a colon inside the registry
// host ("host:5000/app") is not a tag. A digest reference keeps its
// "@sha256:..." in repo and has no tag.
std::pair<std::string, std::string> SplitReference(std::string_view ref);

}  // namespace morva::docker
