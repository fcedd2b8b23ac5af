#include "docker/client.h"

#include "docker/decode.h"
#include "docker/default_transport.h"
#include "docker/request.h"
#include "http/url.h"
#include "httpclient/dial_error.h"

namespace morva::docker {
namespace {

std::string encodeQuery(const std::vector<std::pair<std::string, std::string>>& query) {
  std::string out;
  for (const auto& [key, value] : query) {
    if (!out.empty()) out += '&';
    out += http::QueryEscape(key) + "=" + http::QueryEscape(value);
  }
  return out;
}

bool failed(int status) {
  return status < 200 || status >= 400;
}

// The body of a successful answer; an error status becomes the daemon's
// error.
Result<std::unique_ptr<http::Body>> answerBody(Result<http::ResponsePtr> res) {
  if (!res.ok()) return res.err;
  http::Response& resp = *res.value;
  if (!failed(resp.statusCode)) return std::move(resp.body);
  auto body = ReadAll(*resp.body);
  // What was read is the answer; closing a read body can only drop its
  // connection.
  IgnoreError(resp.body->Close());
  std::string message = body.ok() ? DecodeErrorMessage(body.value) : std::string();
  if (message.empty()) message = "status " + std::to_string(resp.statusCode);
  return MakeError<ErrorResponse>(resp.statusCode, std::move(message));
}

// A connection the daemon's endpoint refused, in the Docker CLI's words,
// which name the endpoint as given. Other errors, those of the context
// among them, stay as they are.
Error endpointError(const std::string& host, Error err) {
  const auto* dial = err.As<httpclient::DialError>();
  if (dial == nullptr) return err;
  switch (dial->failure()) {
    case platform::ConnectFailure::kPermissionDenied:
      return NewError("permission denied while trying to connect to the Docker daemon socket at " +
                      host + ": " + err.Text());
    case platform::ConnectFailure::kRefused:
    case platform::ConnectFailure::kNoSuchEndpoint:
    case platform::ConnectFailure::kTimedOut:
      return NewError("Cannot connect to the Docker daemon at " + host +
                      ". Is the docker daemon running?");
    default:
      return err;
  }
}

}  // namespace

bool IsErrNotFound(const Error& err) {
  auto* answer = err.As<ErrorResponse>();
  return answer && answer->StatusCode == 404;
}

std::pair<std::string, std::string> SplitReference(std::string_view ref) {
  if (ref.find('@') != std::string_view::npos) return {std::string(ref), ""};
  size_t colon = ref.rfind(':');
  if (colon == std::string_view::npos || ref.find('/', colon) != std::string_view::npos) {
    return {std::string(ref), ""};
  }
  return {std::string(ref.substr(0, colon)), std::string(ref.substr(colon + 1))};
}

Client::Client(std::string host, Endpoint endpoint, std::string version,
               std::shared_ptr<http::Transport> transport, http::Header headers)
    : host_(std::move(host)),
      endpoint_(std::move(endpoint)),
      version_(std::move(version)),
      transport_(std::move(transport)),
      headers_(std::move(headers)) {}

Result<std::shared_ptr<http::Transport>> Client::DefaultTransport(std::string_view host) {
  auto endpoint = ParseHost(host);
  if (!endpoint.ok()) return endpoint.err;
  return NewDefaultTransport(endpoint.value);
}

Result<std::shared_ptr<Client>> Client::New(std::string_view host, std::string version,
                                            std::shared_ptr<http::Transport> transport,
                                            const std::map<std::string, std::string>& headers) {
  auto endpoint = ParseHost(host);
  if (!endpoint.ok()) return endpoint.err;
  if (!transport) {
    auto made = NewDefaultTransport(endpoint.value);
    if (!made.ok()) return made.err;
    transport = std::move(made.value);
  }
  if (!version.empty() && version.front() != 'v') version.insert(0, "v");
  http::Header header;
  for (const auto& [key, value] : headers) header.Set(key, value);
  return std::shared_ptr<Client>(new Client(std::string(host), std::move(endpoint.value),
                                            std::move(version), std::move(transport), header));
}

Result<http::ResponsePtr> Client::send(const ContextPtr& ctx, std::string method,
                                       std::string_view path, const Query& query,
                                       const http::Header& extra) {
  auto req = std::make_shared<http::Request>();
  req->method = std::move(method);
  req->url.scheme = "http";
  // Socket endpoints have no host name; the daemon ignores the one sent.
  req->url.host = endpoint_.proto == "tcp" ? endpoint_.addr : "docker";
  req->url.path = endpoint_.basePath + "/" + version_ + std::string(path);
  req->url.rawQuery = encodeQuery(query);
  req->header = headers_;
  for (const auto& [key, values] : extra.entries()) {
    for (const auto& value : values) req->header.Add(key, value);
  }
  Result<http::ResponsePtr> res = SendWithContext(ctx, transport_, req);
  if (res.err) return endpointError(host_, res.err);
  return res;
}

Result<std::string> Client::call(const ContextPtr& ctx, std::string method, std::string_view path,
                                 const Query& query) {
  auto body = answerBody(send(ctx, std::move(method), path, query, {}));
  if (!body.ok()) return body.err;
  auto text = ReadAll(*body.value);
  IgnoreError(body.value->Close());  // as above: the answer was read
  return text;
}

Result<ServerVersion> Client::ServerVersion(const ContextPtr& ctx) {
  auto body = call(ctx, "GET", "/version", {});
  if (!body.ok()) return body.err;
  return DecodeServerVersion(body.value);
}

Result<std::vector<ImageSummary>> Client::ImageList(const ContextPtr& ctx,
                                                    const ImageListOptions& options) {
  Query query;
  if (options.All) query.emplace_back("all", "1");
  // The name filter as the daemon reads it at this API version.
  if (!options.MatchName.empty()) query.emplace_back("filter", options.MatchName);
  auto body = call(ctx, "GET", "/images/json", query);
  if (!body.ok()) return body.err;
  return DecodeImageList(body.value);
}

Result<ImageInspect> Client::ImageInspect(const ContextPtr& ctx, std::string_view ref) {
  auto body = call(ctx, "GET", "/images/" + std::string(ref) + "/json", {});
  if (!body.ok()) return body.err;
  return DecodeImageInspect(body.value);
}

Error Client::ImageTag(const ContextPtr& ctx, std::string_view source, std::string_view target) {
  auto [repo, tag] = SplitReference(target);
  if (repo.find('@') != std::string::npos) {
    return NewError("refusing to create a tag with a digest reference");
  }
  if (tag.empty()) tag = "latest";
  auto body =
      call(ctx, "POST", "/images/" + std::string(source) + "/tag", {{"repo", repo}, {"tag", tag}});
  return body.err;
}

Result<std::unique_ptr<http::Body>> Client::transfer(const ContextPtr& ctx, std::string_view path,
                                                     const Query& query,
                                                     const ImageTransferOptions& options) {
  http::Header extra;
  extra.Set("X-Registry-Auth", options.RegistryAuth);
  auto res = send(ctx, "POST", path, query, extra);
  if (res.ok() && res.value->statusCode == 401 && options.PrivilegeFunc) {
    // The refusal is not read: the request is made again with new
    // credentials.
    IgnoreError(res.value->body->Close());
    auto auth = options.PrivilegeFunc();
    if (!auth.ok()) return auth.err;
    extra.Set("X-Registry-Auth", auth.value);
    res = send(ctx, "POST", path, query, extra);
  }
  return answerBody(std::move(res));
}

Result<std::unique_ptr<http::Body>> Client::ImagePush(const ContextPtr& ctx, std::string_view ref,
                                                      const ImagePushOptions& options) {
  auto [repo, tag] = SplitReference(ref);
  if (repo.find('@') != std::string::npos) {
    return NewError("cannot push a digest reference");
  }
  Query query;
  if (!options.All) query.emplace_back("tag", tag.empty() ? "latest" : tag);
  return transfer(ctx, "/images/" + repo + "/push", query, options);
}

Result<std::unique_ptr<http::Body>> Client::ImagePull(const ContextPtr& ctx, std::string_view ref,
                                                      const ImagePullOptions& options) {
  auto [repo, tag] = SplitReference(ref);
  Query query{{"fromImage", repo}};
  if (!options.All && repo.find('@') == std::string::npos) {
    query.emplace_back("tag", tag.empty() ? "latest" : tag);
  }
  return transfer(ctx, "/images/create", query, options);
}

Result<std::vector<ImageDeleteItem>> Client::ImageRemove(const ContextPtr& ctx,
                                                         std::string_view ref,
                                                         const ImageRemoveOptions& options) {
  Query query;
  if (options.Force) query.emplace_back("force", "1");
  if (!options.PruneChildren) query.emplace_back("noprune", "1");
  auto body = call(ctx, "DELETE", "/images/" + std::string(ref), query);
  if (!body.ok()) return body.err;
  return DecodeImageDelete(body.value);
}

}  // namespace morva::docker
