#include "docker/client.h"

#include "docker/decode.h"
#include "docker/default_transport.h"
#include "docker/request.h"
#include "http/bytes_reader.h"
#include "http/url.h"
#include "httpclient/dial_error.h"
#include "json/writer.h"

namespace morva::docker {
namespace {

// More of an error answer than this is not read: the daemon's messages
// are a line or two.
constexpr size_t kErrorAnswerLimit = 1 << 20;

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

// Up to limit bytes of body; a failure to read ends what was read.
std::string readUpTo(http::Body& body, size_t limit) {
  std::string out;
  char buf[16 * 1024];
  while (out.size() < limit) {
    auto got = body.Read(buf, std::min(sizeof buf, limit - out.size()));
    out.append(buf, got.value);
    if (got.err || got.value == 0) break;
  }
  return out;
}

// The daemon's error answer, read up to its limit. Closing the body
// drops whatever is left of it with the connection.
Error errorAnswer(http::Response& resp) {
  std::string body = readUpTo(*resp.body, kErrorAnswerLimit);
  IgnoreError(resp.body->Close());
  std::string message = DecodeErrorMessage(body);
  if (message.empty()) message = "status " + std::to_string(resp.statusCode);
  return MakeError<ErrorResponse>(resp.statusCode, std::move(message));
}

// Whether the daemon refused the request's API version as older than it
// serves: "client version 1.20 is too old. Minimum supported API version
// is 1.44, ..." (and "client is too old, minimum supported API version is
// 1.12, ..." from daemons of Docker 1.x).
bool refusesAsTooOld(const Error& err) {
  const auto* answer = err.As<ErrorResponse>();
  if (answer == nullptr || answer->StatusCode != 400) return false;
  const std::string& m = answer->Message;
  bool named =
      m.find("client version ") != std::string::npos && m.find(" is too old") != std::string::npos;
  return named || m.find("client is too old") != std::string::npos;
}

// The minimum version a refusal names.
std::optional<APIVersion> minimumIn(std::string_view message) {
  constexpr std::string_view kLead = "inimum supported API version is ";
  size_t at = message.find(kLead);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = message.substr(at + kLead.size());
  return ParseAPIVersion(rest.substr(0, rest.find_first_of(", ")));
}

// The name filter of the image listing in the form of version v.
std::pair<std::string, std::string> nameFilter(const APIVersion& v, const std::string& name) {
  if (v < kReferenceFilterVersion) return {"filter", name};
  json::Writer w;
  w.BeginObject().Key("reference").BeginObject().Key(name).Bool(true).EndObject().EndObject();
  return {"filters", std::string(w.str())};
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

// The calls whose form is the same at every version.
Client::CallAt atEveryVersion(Client::Call call) {
  return [call = std::move(call)](const APIVersion&) { return call; };
}

std::string rangeText(const std::optional<APIVersion>& oldest,
                      const std::optional<APIVersion>& newest) {
  if (oldest && newest) return oldest->String() + " to " + newest->String();
  if (newest) return "up to " + newest->String();
  return "from " + oldest->String() + " on";
}

}  // namespace

bool IsErrNotFound(const Error& err) {
  auto* answer = err.As<ErrorResponse>();
  return answer && answer->StatusCode == 404;
}

std::string UnsupportedAPIVersions::Error() const {
  return "The Docker daemon at " + host_ + " serves API versions " + rangeText(oldest_, newest_) +
         ", none of which this client speaks (" + kOldestAPIVersion.String() + " to " +
         kNewestAPIVersion.String() + ")";
}

std::pair<std::string, std::string> SplitReference(std::string_view ref) {
  if (ref.find('@') != std::string_view::npos) return {std::string(ref), ""};
  size_t colon = ref.rfind(':');
  if (colon == std::string_view::npos || ref.find('/', colon) != std::string_view::npos) {
    return {std::string(ref), ""};
  }
  return {std::string(ref.substr(0, colon)), std::string(ref.substr(colon + 1))};
}

Client::Client(std::string host, Endpoint endpoint, APIVersion version, VersionChoice choice,
               std::shared_ptr<http::Transport> transport, http::Header headers)
    : host_(std::move(host)),
      endpoint_(std::move(endpoint)),
      transport_(std::move(transport)),
      headers_(std::move(headers)),
      version_(version),
      mayNegotiate_(choice == VersionChoice::kNegotiate) {}

Result<std::shared_ptr<http::Transport>> Client::DefaultTransport(std::string_view host) {
  auto endpoint = ParseHost(host);
  if (!endpoint.ok()) return endpoint.err;
  return NewDefaultTransport(endpoint.value);
}

Result<std::shared_ptr<Client>> Client::New(std::string_view host, std::string_view version,
                                            std::shared_ptr<http::Transport> transport,
                                            const std::map<std::string, std::string>& headers,
                                            VersionChoice choice) {
  auto parsed = ParseAPIVersion(version);
  if (!parsed) return NewError("invalid API version \"" + std::string(version) + "\"");
  auto endpoint = ParseHost(host);
  if (!endpoint.ok()) return endpoint.err;
  if (!transport) {
    auto made = NewDefaultTransport(endpoint.value);
    if (!made.ok()) return made.err;
    transport = std::move(made.value);
  }
  http::Header header;
  for (const auto& [key, value] : headers) header.Set(key, value);
  return std::shared_ptr<Client>(new Client(std::string(host), std::move(endpoint.value), *parsed,
                                            choice, std::move(transport), header));
}

APIVersion Client::version() const {
  std::lock_guard lock(mu_);
  return version_;
}

Result<http::ResponsePtr> Client::exchange(const ContextPtr& ctx, const std::string& prefix,
                                           const Call& call) {
  auto req = std::make_shared<http::Request>();
  req->method = call.method;
  req->url.scheme = "http";
  // Socket endpoints have no host name; the daemon ignores the one sent.
  req->url.host = endpoint_.proto == "tcp" ? endpoint_.addr : "docker";
  req->url.path = endpoint_.basePath + prefix + call.path;
  req->url.rawQuery = encodeQuery(call.query);
  req->header = headers_;
  if (!call.body.empty()) {
    req->header.Set("Content-Type", "application/json");
    req->contentLength = static_cast<int64_t>(call.body.size());
    req->body = std::make_unique<http::Reader>(call.body);
  }
  for (const auto& [key, values] : call.extra.entries()) {
    for (const auto& value : values) req->header.Add(key, value);
  }
  Result<http::ResponsePtr> res = SendWithContext(ctx, transport_, req);
  if (res.err) return endpointError(host_, res.err);
  return res;
}

Result<http::ResponsePtr> Client::send(const ContextPtr& ctx, const CallAt& at) {
  APIVersion v;
  bool mayNegotiate;
  {
    std::lock_guard lock(mu_);
    v = version_;
    mayNegotiate = mayNegotiate_;
  }
  auto res = exchange(ctx, "/v" + v.String(), at(v));
  if (!res.ok() || !failed(res.value->statusCode)) return res;
  std::string advertised = res.value->header.Get("Api-Version");
  Error refusal = errorAnswer(*res.value);
  if (!mayNegotiate || !refusesAsTooOld(refusal)) return refusal;

  auto chosen = negotiate(ctx, v, advertised, refusal);
  {
    std::lock_guard lock(mu_);
    mayNegotiate_ = false;
    if (chosen.ok()) version_ = *chosen;
  }
  if (!chosen.ok()) return chosen.err;
  res = exchange(ctx, "/v" + chosen->String(), at(*chosen));
  if (!res.ok() || !failed(res.value->statusCode)) return res;
  return errorAnswer(*res.value);
}

Result<APIVersion> Client::negotiate(const ContextPtr& ctx, const APIVersion& refused,
                                     const std::string& advertised, const Error& refusal) {
  std::optional<APIVersion> oldest, newest;
  // The daemon's unversioned routes answer at its newest version.
  auto asked = exchange(ctx, "", Call{"GET", "/version", {}, {}, {}});
  if (auto err = ctx->Err()) return err;
  if (asked.ok()) {
    if (!failed(asked.value->statusCode)) {
      auto body = ReadAll(*asked.value->body);
      IgnoreError(asked.value->body->Close());  // read whole, or given up
      auto range =
          body.ok() ? DecodeServerVersion(body.value) : Result<docker::ServerVersion>(body.err);
      if (range.ok()) {
        oldest = ParseAPIVersion(range->MinAPIVersion);
        newest = ParseAPIVersion(range->ApiVersion);
      }
    } else {
      IgnoreError(errorAnswer(*asked.value));
    }
  }
  if (!newest) newest = ParseAPIVersion(advertised);
  if (!oldest) oldest = minimumIn(refusal.As<ErrorResponse>()->Message);

  std::optional<APIVersion> chosen;
  if (newest) {
    chosen = std::min(*newest, kNewestAPIVersion);
  } else if (oldest) {
    chosen = *oldest;  // a daemon serves its oldest version
  } else {
    return refusal;  // nothing says what it serves
  }
  if (*chosen < kOldestAPIVersion || *chosen > kNewestAPIVersion || (oldest && *chosen < *oldest)) {
    return MakeError<UnsupportedAPIVersions>(host_, oldest, newest);
  }
  if (*chosen == refused) return refusal;
  return *chosen;
}

Result<std::string> Client::call(const ContextPtr& ctx, const CallAt& at) {
  auto res = send(ctx, at);
  if (!res.ok()) return res.err;
  http::Body& body = *res.value->body;
  auto text = ReadAll(body);
  IgnoreError(body.Close());  // as above: the answer was read
  return text;
}

Result<std::string> Client::Do(const ContextPtr& ctx, const CallAt& at) {
  return call(ctx, at);
}

Result<std::unique_ptr<http::Body>> Client::Open(const ContextPtr& ctx, const CallAt& at) {
  auto res = send(ctx, at);
  if (!res.ok()) return res.err;
  return std::move(res.value->body);
}

Result<ServerVersion> Client::ServerVersion(const ContextPtr& ctx) {
  auto body = call(ctx, atEveryVersion({"GET", "/version", {}, {}, {}}));
  if (!body.ok()) return body.err;
  return DecodeServerVersion(body.value);
}

Result<std::vector<ImageSummary>> Client::ImageList(const ContextPtr& ctx,
                                                    const ImageListOptions& options) {
  auto body = call(ctx, [&options](const APIVersion& v) {
    Call c{"GET", "/images/json", {}, {}, {}};
    if (options.All) c.query.emplace_back("all", "1");
    if (!options.MatchName.empty()) c.query.push_back(nameFilter(v, options.MatchName));
    return c;
  });
  if (!body.ok()) return body.err;
  return DecodeImageList(body.value);
}

Result<ImageInspect> Client::ImageInspect(const ContextPtr& ctx, std::string_view ref) {
  auto body =
      call(ctx, atEveryVersion({"GET", "/images/" + std::string(ref) + "/json", {}, {}, {}}));
  if (!body.ok()) return body.err;
  return DecodeImageInspect(body.value);
}

Error Client::ImageTag(const ContextPtr& ctx, std::string_view source, std::string_view target) {
  auto [repo, tag] = SplitReference(target);
  if (repo.find('@') != std::string::npos) {
    return NewError("refusing to create a tag with a digest reference");
  }
  if (tag.empty()) tag = "latest";
  auto body = call(ctx, atEveryVersion({"POST",
                                        "/images/" + std::string(source) + "/tag",
                                        {{"repo", repo}, {"tag", tag}},
                                        {},
                                        {}}));
  return body.err;
}

Result<std::unique_ptr<http::Body>> Client::transfer(const ContextPtr& ctx, const CallAt& at,
                                                     const ImageTransferOptions& options) {
  auto withAuth = [&at](std::string auth) {
    return [&at, auth = std::move(auth)](const APIVersion& v) {
      Call c = at(v);
      c.extra.Set("X-Registry-Auth", auth);
      return c;
    };
  };
  auto res = send(ctx, withAuth(options.RegistryAuth));
  const auto* refused = res.err.As<ErrorResponse>();
  if (refused != nullptr && refused->StatusCode == 401 && options.PrivilegeFunc) {
    // Asked once more with new credentials.
    auto auth = options.PrivilegeFunc();
    if (!auth.ok()) return auth.err;
    res = send(ctx, withAuth(auth.value));
  }
  if (!res.ok()) return res.err;
  return std::move(res.value->body);
}

Result<std::unique_ptr<http::Body>> Client::ImagePush(const ContextPtr& ctx, std::string_view ref,
                                                      const ImagePushOptions& options) {
  auto [repo, tag] = SplitReference(ref);
  if (repo.find('@') != std::string::npos) {
    return NewError("cannot push a digest reference");
  }
  Call c{"POST", "/images/" + repo + "/push", {}, {}, {}};
  if (!options.All) c.query.emplace_back("tag", tag.empty() ? "latest" : tag);
  return transfer(ctx, atEveryVersion(std::move(c)), options);
}

Result<std::unique_ptr<http::Body>> Client::ImagePull(const ContextPtr& ctx, std::string_view ref,
                                                      const ImagePullOptions& options) {
  auto [repo, tag] = SplitReference(ref);
  Call c{"POST", "/images/create", {{"fromImage", repo}}, {}, {}};
  if (!options.All && repo.find('@') == std::string::npos) {
    c.query.emplace_back("tag", tag.empty() ? "latest" : tag);
  }
  return transfer(ctx, atEveryVersion(std::move(c)), options);
}

Result<std::vector<ImageDeleteItem>> Client::ImageRemove(const ContextPtr& ctx,
                                                         std::string_view ref,
                                                         const ImageRemoveOptions& options) {
  Call c{"DELETE", "/images/" + std::string(ref), {}, {}, {}};
  if (options.Force) c.query.emplace_back("force", "1");
  if (!options.PruneChildren) c.query.emplace_back("noprune", "1");
  auto body = call(ctx, atEveryVersion(std::move(c)));
  if (!body.ok()) return body.err;
  return DecodeImageDelete(body.value);
}

}  // namespace morva::docker
