// A client of the Docker Engine API: the few operations the image commands
// need, over the program's HTTP transports.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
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

class Client {
 public:
  // A client of the daemon at host ("unix:///var/run/docker.sock",
  // "tcp://127.0.0.1:2375") speaking API version (for example "v1.20") in
  // every path. A null transport means the platform's default for the
  // endpoint. headers are sent with every request. An endpoint that cannot
  // be reached fails every operation with "Cannot connect to the Docker
  // daemon at <host>. Is the docker daemon running?", one that the system
  // does not allow with "permission denied while trying to connect to the
  // Docker daemon socket at <host>: <the transport's error>".
  static Result<std::shared_ptr<Client>> New(std::string_view host, std::string version,
                                             std::shared_ptr<http::Transport> transport,
                                             const std::map<std::string, std::string>& headers);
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

 private:
  using Query = std::vector<std::pair<std::string, std::string>>;

  Client(std::string host, Endpoint endpoint, std::string version,
         std::shared_ptr<http::Transport> transport, http::Header headers);
  Result<http::ResponsePtr> send(const ContextPtr& ctx, std::string method, std::string_view path,
                                 const Query& query, const http::Header& extra);
  // Sends and fails on an error status; the body of a success is returned.
  Result<std::string> call(const ContextPtr& ctx, std::string method, std::string_view path,
                           const Query& query);
  Result<std::unique_ptr<http::Body>> transfer(const ContextPtr& ctx, std::string_view path,
                                               const Query& query,
                                               const ImageTransferOptions& options);

  std::string host_;  // as given, for error texts
  Endpoint endpoint_;
  std::string version_;
  std::shared_ptr<http::Transport> transport_;
  http::Header headers_;
};

// Splits "repo[:tag]" at the tag's colon; a colon inside the registry
// host ("host:5000/app") is not a tag. A digest reference keeps its
// "@sha256:..." in repo and has no tag.
std::pair<std::string, std::string> SplitReference(std::string_view ref);

}  // namespace morva::docker
