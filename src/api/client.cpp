#include "api/client.h"

#include "api/large_answer.h"
#include "api/log_stream.h"
#include "api/query.h"
#include "errors/http_error.h"
#include "http/url.h"

namespace morva::api {
namespace {

// Works for an args type that has a QueryPairs overload; a new args record needs one before it can
// be passed here. The "?" is left to the caller.
template <class Args>
std::string Query(const Args& args) {
  return EncodeQuery(QueryPairs(args));
}

}  // namespace

// Runs on the outcome of each call, successful ones included: an error that holds no ErrorInfo, or
// no error at all, falls through to the last return untouched.
Error FromRpcError(Error err) {
  if (const auto* info = err.As<rpc::ErrorInfo>()) {
    return errors::NewHTTPError(info->Code, info->Err, info->Desc);
  }
  return err;
}

std::string Client::Url(std::initializer_list<std::string_view> segments) const {
  return JoinPath(config_.Host + apiPrefix_, segments);
}

template <class T>
Result<T> Client::Get(Ctx ctx, const std::string& url,
                      json::LargeBufferObserver* largeBuffers) const {
  T out{};
  Error err = FromRpcError(rpc_.Call(ctx, rpc::Target(&out, largeBuffers), "GET", url));
  return Result<T>(std::move(out), std::move(err));
}

Error Client::Call(Ctx ctx, std::string_view method, const std::string& url) const {
  return FromRpcError(rpc_.Call(ctx, nullptr, method, url));
}

template <class T>
Error Client::Post(Ctx ctx, const std::string& url, const T& body) const {
  return FromRpcError(rpc_.CallWithJson(ctx, nullptr, "POST", url, body));
}

Error Client::CreateVexa(Ctx ctx, const VexaArgs& args) const {
  return Post(ctx, Url({"vexas"}), args);
}

Error Client::DeleteVexa(Ctx ctx, Name vexa) const {
  return Call(ctx, "DELETE", Url({"vexas", vexa}));
}

Result<VexaList> Client::GetVexas(Ctx ctx) const {
  // A listing may be as large as a log search's answer.
  return Get<VexaList>(ctx, Url({"vexas"}), &LogAnswerPages());
}

Result<VexaBrief> Client::GetVexaInfoBrief(Ctx ctx, Name vexa) const {
  // A vexa may have as many releases as a log search has records.
  return Get<VexaBrief>(ctx, Url({"vexas", vexa, "info", "brief"}), &LogAnswerPages());
}

Result<VexaDetail> Client::GetVexaInfoDetail(Ctx ctx, Name vexa) const {
  return Get<VexaDetail>(ctx, Url({"vexas", vexa, "info", "detail"}), &LogAnswerPages());
}

Result<std::vector<Flavor>> Client::ListFlavors(Ctx ctx) const {
  return Get<std::vector<Flavor>>(ctx, Url({"flavors"}));
}

Result<std::vector<Region>> Client::ListRegions(Ctx ctx) const {
  return Get<std::vector<Region>>(ctx, Url({"regions"}));
}

Error Client::CreateRelease(Ctx ctx, Name vexa, const ReleaseArgs& args) const {
  return Post(ctx, Url({"vexas", vexa, "releases"}), args);
}

Result<Release> Client::GetReleaseInfoBrief(Ctx ctx, Name vexa, Name version) const {
  // Unlike a vexa's brief and detail paths, a release's have no "info" segment.
  return Get<Release>(ctx, Url({"vexas", vexa, "releases", version, "brief"}));
}

Result<ReleaseDetail> Client::GetReleaseInfoDetail(Ctx ctx, Name vexa, Name version) const {
  return Get<ReleaseDetail>(ctx, Url({"vexas", vexa, "releases", version, "detail"}));
}

Result<DeploymentRet> Client::CreateDeployment(Ctx ctx, Name vexa,
                                               const DeploymentArgs& args) const {
  DeploymentRet out;
  Error err =
      FromRpcError(rpc_.CallWithJson(ctx, &out, "POST", Url({"vexas", vexa, "deployments"}), args));
  return Result<DeploymentRet>(std::move(out), std::move(err));
}

Result<std::vector<Deployment>> Client::ListDeployments(Ctx ctx, Name vexa) const {
  return Get<std::vector<Deployment>>(ctx, Url({"vexas", vexa, "deployments"}));
}

Result<Deployment> Client::GetDeployment(Ctx ctx, Name vexa, Name deploymentId) const {
  return Get<Deployment>(ctx, Url({"vexas", vexa, "deployments", deploymentId}));
}

// Builds its query by hand instead of through EncodeQuery, so each value must be escaped here;
// otherwise an "&" in an image name would start another parameter.
Result<ImageToken> Client::GetImageToken(Ctx ctx, const ImageTokenArgs& args) const {
  // The two keys in this fixed order, not sorted.
  std::string url = Url({"images", "token"}) + "?image_name=" + http::QueryEscape(args.ImageName) +
                    "&scope=" + http::QueryEscape(args.Scope);
  return Get<ImageToken>(ctx, url);
}

Result<std::vector<Image>> Client::ListImages(Ctx ctx) const {
  return Get<std::vector<Image>>(ctx, Url({"images"}));
}

Result<std::string> Client::CreateExec(Ctx ctx, Name vexa, Name region, Name instanceId) const {
  std::string id;
  std::string url = Url({"vexas", vexa, "regions", region, "instances", instanceId, "exec"});
  // Get is fixed to the GET method and Post discards the answer, so neither fits a POST without a
  // body whose answer is wanted.
  Error err = FromRpcError(rpc_.Call(ctx, &id, "POST", url));
  return Result<std::string>(std::move(id), std::move(err));
}

Error Client::ResizeExecTTY(Ctx ctx, Name vexa, Name region, Name instanceId, Name execId,
                            int32_t height, int32_t width) const {
  // Height goes first. Both are int32_t, so a swap would still compile: 24 rows by 80 columns is
  // passed as 24, 80.
  return Post(
      ctx,
      Url({"vexas", vexa, "regions", region, "instances", instanceId, "exec", execId, "resize"}),
      TtySize{height, width});
}

Result<LogSearchRet> Client::GetLogsSearch(Ctx ctx, Name vexa, Name version, Name region,
                                           const LogSearchArgs& args) const {
  std::string url = Url({"vexas", vexa, "releases", version, "regions", region, "logs", "search"}) +
                    "?" + Query(args);
  // The one operation that gives Get a freshRoom, as a log search's record list can run to a
  // million entries.
  return Get<LogSearchRet>(ctx, url, &LogAnswerPages());
}

Error Client::GetLogsSearchInto(Ctx ctx, Name vexa, Name version, Name region,
                                const LogSearchArgs& args, LogRecordSink& sink) const {
  std::string url = Url({"vexas", vexa, "releases", version, "regions", region, "logs", "search"}) +
                    "?" + Query(args);
  rpc::Target records(
      [&sink](size_t room, json::Refill refill) { return DecodeLogRecords(room, refill, sink); });
  return FromRpcError(rpc_.Call(ctx, records, "GET", url));
}

Error Client::ApplyVexa(Ctx ctx, Name vexa) const {
  return Call(ctx, "POST", Url({"vexas", vexa, "apply"}));
}

Error Client::UnApplyVexa(Ctx ctx, Name vexa) const {
  return Call(ctx, "POST", Url({"vexas", vexa, "unapply"}));
}

Result<VexaInstanceGroups> Client::GetVexaInstances(Ctx ctx, Name vexa,
                                                    const VexasInstancesListArgs& args) const {
  return Get<VexaInstanceGroups>(ctx, Url({"vexas", vexa, "instances"}) + "?" + Query(args),
                                 &LogAnswerPages());
}

Result<std::vector<PrometheusQueryData>> Client::GetVexaMonitors(Ctx ctx, Name vexa,
                                                                 const GetMonitorsArg& args) const {
  return Get<std::vector<PrometheusQueryData>>(
      ctx, Url({"vexas", vexa, "monitors"}) + "?" + Query(args));
}

Error Client::ChangeVexaDesc(Ctx ctx, Name vexa, const VexaChangeDescArgs& args) const {
  return Post(ctx, Url({"vexas", vexa, "desc"}), args);
}

Error Client::SetVexaAutoscalingCpu(Ctx ctx, Name vexa, const AutoscalCpuArgs& args) const {
  return Post(ctx, Url({"vexas", vexa, "autoscalings", "cpu"}), args);
}

Error Client::SetVexaAutoscalingMem(Ctx ctx, Name vexa, const AutoscalMemArgs& args) const {
  return Post(ctx, Url({"vexas", vexa, "autoscalings", "memory"}), args);
}

Error Client::SetVexaAutoscalingRequests(Ctx ctx, Name vexa, const AutoscalReqsArgs& args) const {
  return Post(ctx, Url({"vexas", vexa, "autoscalings", "requests"}), args);
}

Error Client::SetVexaAutoscalingTimer(Ctx ctx, Name vexa, const AutoscalTimerArgs& args) const {
  return Post(ctx, Url({"vexas", vexa, "autoscalings", "timer"}), args);
}

Error Client::SwitchVexaAutoscalings(Ctx ctx, Name vexa, Name segment,
                                     const AutoscalActionArgs& args) const {
  // The arguments travel in the query and the POST has no body, unlike the SetVexaAutoscaling
  // operations, which post theirs as JSON.
  return Call(ctx, "POST",
              Url({"vexas", vexa, "autoscalings", segment, "switch"}) + "?" + Query(args));
}

Result<std::vector<Autoscaling>> Client::GetVexaAutoscalings(Ctx ctx, Name vexa) const {
  return Get<std::vector<Autoscaling>>(ctx, Url({"vexas", vexa, "autoscalings"}));
}

Error Client::DeleteVexaAutoscalings(Ctx ctx, Name vexa, Name segment, Name region) const {
  // The region is a plain string with no args record, so its single pair is built in place. It is
  // passed on even when empty.
  return Call(
      ctx, "DELETE",
      Url({"vexas", vexa, "autoscalings", segment}) + "?" + EncodeQuery({{"region", region}}));
}

Result<VexasAutoscalingsLogsRet> Client::GetVexaAutoscalingsLogs(
    Ctx ctx, Name vexa, const VexasAutoscalingsLogsArgs& args) const {
  // "logs" stands where the switch and delete operations put their segment, so it shares the path
  // level of the rule names.
  return Get<VexasAutoscalingsLogsRet>(
      ctx, Url({"vexas", vexa, "autoscalings", "logs"}) + "?" + Query(args));
}

}  // namespace morva::api
