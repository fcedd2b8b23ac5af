// Deploys of a release to a region.
#pragma once

#include <cstdint>
#include <string>

#include "chrono/time.h"
#include "json/codec.h"

namespace morva::api {

struct DeploymentArgs {
  std::string Verstr;
  std::string Region;
  uint32_t Expect = 0;  // wanted instances
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("verstr", &DeploymentArgs::Verstr),
                        json::Field("region", &DeploymentArgs::Region),
                        json::Field("expect", &DeploymentArgs::Expect));
  }
};

struct DeploymentRet {
  std::string DeploymentID;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("deployment_id", &DeploymentRet::DeploymentID));
  }
};

struct Deployment {
  std::string Id;
  std::string Verstr;
  std::string Region;
  uint32_t Origin = 0;
  uint32_t Expect = 0;
  Time Ctime;
  std::string Status;
  std::string Message;
  static constexpr auto JsonFields() {
    using D = Deployment;
    return json::Fields(json::Field("deployment_id", &D::Id), json::Field("verstr", &D::Verstr),
                        json::Field("region", &D::Region), json::Field("origin", &D::Origin),
                        json::Field("expect", &D::Expect), json::Field("ctime", &D::Ctime),
                        json::Field("status", &D::Status), json::Field("message", &D::Message));
  }
};

}  // namespace morva::api
