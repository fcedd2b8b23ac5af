// The JSON forms of the state's records, for the state's files.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "model.h"

namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
  static void to_json(json& j, const std::optional<T>& v) {
    if (v) {
      j = *v;
    } else {
      j = nullptr;
    }
  }
  static void from_json(const json& j, std::optional<T>& v) {
    if (j.is_null()) {
      v.reset();
    } else {
      v = j.get<T>();
    }
  }
};
}  // namespace nlohmann

namespace morva::zarnlocal {

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(EnvVariable, key, value)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ReleaseRec, verstr, desc, image, flavor, network,
                                                mountPath, port, healthPath, healthTimeout, env,
                                                logFilePaths, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(InstanceRec, id, region, verstr, status, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DeployRec, id, verstr, region, origin, expect,
                                                status, message, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(LogRec, verstr, region, instanceId, message, type,
                                                ms)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(LogBulk, verstr, region, instanceIds, count,
                                                startMs)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ScalingRule, enabled, minNum, maxNum, step, scaleUp,
                                                scaleDown, ctime, mtime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TimeTrigger, from, to, expect)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TimerRule, enabled, defaultNum, triggers, ctime,
                                                mtime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AutoscalingRec, region, cpu, mem, reqs, timer)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ScalingLogRec, region, verstr, triggerType, actual,
                                                expect, metric, status, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(VexaRec, name, owner, mode, desc, ctime, applicants,
                                                releases, deploys, instances, logs, bulkLogs,
                                                autoscalings, scalingLogs)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ImageRec, owner, name, tag, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FlavorRec, name, cpu, mem, disk, gpu)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RegionRec, name, desc)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(State, vexas, images, flavors, regions, seq, clock)

}  // namespace morva::zarnlocal
