// The controller operations the commands use. Commands reach the
// controller through this interface only; the controller API client
// provides every one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "records/records.h"

namespace morva::commands {

// Every operation takes the context first and returns either a plain Error or a Result, whose err
// must be checked before the value is read. Name is the same string reference for vexa, version,
// region and id alike, so the compiler does not notice two of them swapped; go by the parameter
// names. The operations are pure virtual, so a new one must also be added to each class that
// implements this interface before it can be created.
class apiClient {
 public:
  using Ctx = const ContextPtr&;
  using Name = const std::string&;

  // Lets an implementation be destroyed through a pointer to this interface.
  virtual ~apiClient() = default;

  virtual Error ApplyVexa(Ctx ctx, Name vexa) const = 0;
  virtual Result<api::DeploymentRet> CreateDeployment(Ctx ctx, Name vexa,
                                                      const api::DeploymentArgs& args) const = 0;
  // The exec id.
  virtual Result<std::string> CreateExec(Ctx ctx, Name vexa, Name region,
                                         Name instanceId) const = 0;
  virtual Error CreateRelease(Ctx ctx, Name vexa, const api::ReleaseArgs& args) const = 0;
  virtual Error CreateVexa(Ctx ctx, const api::VexaArgs& args) const = 0;
  virtual Error DeleteVexa(Ctx ctx, Name vexa) const = 0;
  virtual Result<api::Deployment> GetDeployment(Ctx ctx, Name vexa, Name deploymentId) const = 0;
  virtual Result<api::ImageToken> GetImageToken(Ctx ctx, const api::ImageTokenArgs& args) const = 0;
  // The version comes before the region here, whereas CreateExec has the region directly after the
  // vexa.
  virtual Result<api::LogSearchRet> GetLogsSearch(Ctx ctx, Name vexa, Name version, Name region,
                                                  const api::LogSearchArgs& args) const = 0;
  virtual Result<api::Release> GetReleaseInfoBrief(Ctx ctx, Name vexa, Name version) const = 0;
  virtual Result<api::ReleaseDetail> GetReleaseInfoDetail(Ctx ctx, Name vexa,
                                                          Name version) const = 0;
  virtual Result<api::VexaBrief> GetVexaInfoBrief(Ctx ctx, Name vexa) const = 0;
  virtual Result<api::VexaDetail> GetVexaInfoDetail(Ctx ctx, Name vexa) const = 0;
  virtual Result<std::vector<api::VexasInstancesListRet>> GetVexaInstances(
      Ctx ctx, Name vexa, const api::VexasInstancesListArgs& args) const = 0;
  virtual Result<std::vector<api::VexaInfo>> GetVexas(Ctx ctx) const = 0;
  virtual Result<std::vector<api::Deployment>> ListDeployments(Ctx ctx, Name vexa) const = 0;
  virtual Result<std::vector<api::Flavor>> ListFlavors(Ctx ctx) const = 0;
  virtual Result<std::vector<api::Image>> ListImages(Ctx ctx) const = 0;
  virtual Result<std::vector<api::Region>> ListRegions(Ctx ctx) const = 0;
  // execId is the id that CreateExec returned, and height comes before width; both are int32_t, so
  // a swap would compile.
  virtual Error ResizeExecTTY(Ctx ctx, Name vexa, Name region, Name instanceId, Name execId,
                              int32_t height, int32_t width) const = 0;
  virtual Error UnApplyVexa(Ctx ctx, Name vexa) const = 0;
};

}  // namespace morva::commands
