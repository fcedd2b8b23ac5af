// The controller API: one operation per endpoint. Each builds its URL from
// the controller's base URL, the API prefix and its arguments, calls the
// RPC client, and returns the decoded record; a controller error answer
// comes back as an HTTPError, any other failure unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/operations.h"
#include "auth/mac.h"
#include "base/context.h"
#include "base/error.h"
#include "http/message.h"
#include "records/records.h"
#include "rpc/client.h"

namespace morva::api {

struct Config {
  std::string AccessKey;
  std::string SecretKey;
  std::string Host;                            // scheme, host and optional port, no trailing slash
  std::shared_ptr<http::Transport> Transport;  // null: the platform's default
};

class Client final : public apiClient {
 public:
  Client(Config config, rpc::Client rpc, auth::Mac mac, std::string apiPrefix)
      : config_(std::move(config)),
        rpc_(std::move(rpc)),
        mac_(std::move(mac)),
        apiPrefix_(std::move(apiPrefix)) {}

#define MORVA_API_OPERATION(result, name, params, args) \
  result name MORVA_API_PARAMS params const override;
#include "api/operations.def"
#undef MORVA_API_OPERATION
  Error GetLogsSearchInto(Ctx ctx, Name vexa, Name version, Name region, const LogSearchArgs& args,
                          LogRecordSink& sink) const override;

  // Operations of the controller beyond those the commands use.
  Result<std::vector<PrometheusQueryData>> GetVexaMonitors(Ctx ctx, Name vexa,
                                                           const GetMonitorsArg& args) const;
  Error ChangeVexaDesc(Ctx ctx, Name vexa, const VexaChangeDescArgs& args) const;
  Error SetVexaAutoscalingCpu(Ctx ctx, Name vexa, const AutoscalCpuArgs& args) const;
  Error SetVexaAutoscalingMem(Ctx ctx, Name vexa, const AutoscalMemArgs& args) const;
  Error SetVexaAutoscalingRequests(Ctx ctx, Name vexa, const AutoscalReqsArgs& args) const;
  Error SetVexaAutoscalingTimer(Ctx ctx, Name vexa, const AutoscalTimerArgs& args) const;
  // segment names the rule after "autoscalings/" ("cpu", "memory"...).
  Error SwitchVexaAutoscalings(Ctx ctx, Name vexa, Name segment,
                               const AutoscalActionArgs& args) const;
  Result<std::vector<Autoscaling>> GetVexaAutoscalings(Ctx ctx, Name vexa) const;
  Error DeleteVexaAutoscalings(Ctx ctx, Name vexa, Name segment, Name region) const;
  Result<VexasAutoscalingsLogsRet> GetVexaAutoscalingsLogs(
      Ctx ctx, Name vexa, const VexasAutoscalingsLogsArgs& args) const;

  const Config& config() const {
    return config_;
  }
  const auth::Mac& mac() const {
    return mac_;
  }
  const std::string& ApiPrefix() const {
    return apiPrefix_;
  }

 private:
  // Host, ApiPrefix, then each segment escaped as one path segment.
  std::string Url(std::initializer_list<std::string_view> segments) const;
  // largeBuffers, when given, is told of the large room decoding reserves.
  template <class T>
  Result<T> Get(Ctx ctx, const std::string& url,
                json::LargeBufferObserver* largeBuffers = nullptr) const;
  Error Call(Ctx ctx, std::string_view method, const std::string& url) const;
  template <class T>
  Error Post(Ctx ctx, const std::string& url, const T& body) const;

  Config config_;
  rpc::Client rpc_;
  auth::Mac mac_;  // the signing transport holds its own copy
  std::string apiPrefix_;
};

// The HTTPError of an ErrorInfo; every other error as it is.
Error FromRpcError(Error err);

}  // namespace morva::api
