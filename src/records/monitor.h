// Monitoring queries and their sample series.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "json/any.h"
#include "json/codec.h"

namespace morva::api {

struct GetMonitorsArg {
  std::string Metric;
  std::string From;
  std::string To;
  std::string Step;
  std::string InstanceID;
  std::string Region;
  std::string Release;
  static constexpr auto QueryFields() {
    using A = GetMonitorsArg;
    return json::Fields(json::Field("metric", &A::Metric), json::Field("from", &A::From),
                        json::Field("to", &A::To), json::Field("step", &A::Step),
                        json::Field("instance_id", &A::InstanceID),
                        json::Field("region", &A::Region), json::Field("release_ver", &A::Release));
  }
};

// One series: its labels and its (time, value) samples, each element kept
// as the JSON value it was.
struct PrometheusQueryData {
  std::map<std::string, std::string> Metric;
  std::vector<std::array<json::Any, 2>> Values;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("metric", &PrometheusQueryData::Metric),
                        json::Field("values", &PrometheusQueryData::Values));
  }
};

}  // namespace morva::api
