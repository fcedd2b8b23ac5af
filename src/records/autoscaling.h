// Autoscaling rules of a vexa: by processor load, memory, request rate and
// timetable, the bodies that set them and the log of scaling actions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chrono/time.h"
#include "json/codec.h"

namespace morva::api {

struct AutoscalCpuArgs {
  std::string Region;
  uint32_t MinNum = 0, MaxNum = 0, Step = 0, ScaleUpCpu = 0, ScaleDownCpu = 0;
  static constexpr auto JsonFields() {
    using A = AutoscalCpuArgs;
    return json::Fields(json::Field("region", &A::Region), json::Field("min_num", &A::MinNum),
                        json::Field("max_num", &A::MaxNum), json::Field("step", &A::Step),
                        json::Field("scale_up_cpu", &A::ScaleUpCpu),
                        json::Field("scale_down_cpu", &A::ScaleDownCpu));
  }
};

struct AutoscalMemArgs {
  std::string Region;
  uint32_t MinNum = 0, MaxNum = 0, Step = 0, ScaleUpMem = 0, ScaleDownMem = 0;
  static constexpr auto JsonFields() {
    using A = AutoscalMemArgs;
    return json::Fields(json::Field("region", &A::Region), json::Field("min_num", &A::MinNum),
                        json::Field("max_num", &A::MaxNum), json::Field("step", &A::Step),
                        json::Field("scale_up_mem", &A::ScaleUpMem),
                        json::Field("scale_down_mem", &A::ScaleDownMem));
  }
};

struct AutoscalReqsArgs {
  std::string Region;
  uint32_t MinNum = 0, MaxNum = 0, Step = 0, ScaleUpReqs = 0, ScaleDownReqs = 0;
  static constexpr auto JsonFields() {
    using A = AutoscalReqsArgs;
    return json::Fields(json::Field("region", &A::Region), json::Field("min_num", &A::MinNum),
                        json::Field("max_num", &A::MaxNum), json::Field("step", &A::Step),
                        json::Field("scale_up_reqs", &A::ScaleUpReqs),
                        json::Field("scale_down_reqs", &A::ScaleDownReqs));
  }
};

struct AutoscalTimeTriggerArgs {
  std::string From;
  std::string To;
  uint32_t Expect = 0;
  static constexpr auto JsonFields() {
    using A = AutoscalTimeTriggerArgs;
    return json::Fields(json::Field("from", &A::From), json::Field("to", &A::To),
                        json::Field("expect", &A::Expect));
  }
};

struct AutoscalTimerArgs {
  std::string Region;
  uint32_t Default = 0;
  std::vector<AutoscalTimeTriggerArgs> TimeTrigger;
  static constexpr auto JsonFields() {
    using A = AutoscalTimerArgs;
    return json::Fields(json::Field("region", &A::Region), json::Field("default", &A::Default),
                        json::Field("time_trigger", &A::TimeTrigger));
  }
};

struct AutoscalCpu {
  bool Enabled = false;
  uint32_t MinNum = 0, MaxNum = 0, Step = 0, ScaleUpCpu = 0, ScaleDownCpu = 0;
  Time Ctime, Mtime;
  static constexpr auto JsonFields() {
    using A = AutoscalCpu;
    return json::Fields(json::Field("enabled", &A::Enabled), json::Field("min_num", &A::MinNum),
                        json::Field("max_num", &A::MaxNum), json::Field("step", &A::Step),
                        json::Field("scale_up_cpu", &A::ScaleUpCpu),
                        json::Field("scale_down_cpu", &A::ScaleDownCpu),
                        json::Field("ctime", &A::Ctime), json::Field("mtime", &A::Mtime));
  }
};

struct AutoscalMem {
  bool Enabled = false;
  uint32_t MinNum = 0, MaxNum = 0, Step = 0, ScaleUpMem = 0, ScaleDownMem = 0;
  Time Ctime, Mtime;
  static constexpr auto JsonFields() {
    using A = AutoscalMem;
    return json::Fields(json::Field("enabled", &A::Enabled), json::Field("min_num", &A::MinNum),
                        json::Field("max_num", &A::MaxNum), json::Field("step", &A::Step),
                        json::Field("scale_up_mem", &A::ScaleUpMem),
                        json::Field("scale_down_mem", &A::ScaleDownMem),
                        json::Field("ctime", &A::Ctime), json::Field("mtime", &A::Mtime));
  }
};

struct AutoscalReqs {
  bool Enabled = false;
  uint32_t MinNum = 0, MaxNum = 0, Step = 0, ScaleUpReqs = 0, ScaleDownReqs = 0;
  Time Ctime, Mtime;
  static constexpr auto JsonFields() {
    using A = AutoscalReqs;
    return json::Fields(json::Field("enabled", &A::Enabled), json::Field("min_num", &A::MinNum),
                        json::Field("max_num", &A::MaxNum), json::Field("step", &A::Step),
                        json::Field("scale_up_reqs", &A::ScaleUpReqs),
                        json::Field("scale_down_reqs", &A::ScaleDownReqs),
                        json::Field("ctime", &A::Ctime), json::Field("mtime", &A::Mtime));
  }
};

struct AsTimeTrigger {
  std::string From;
  std::string To;
  uint32_t Expect = 0;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("from", &AsTimeTrigger::From),
                        json::Field("to", &AsTimeTrigger::To),
                        json::Field("expect", &AsTimeTrigger::Expect));
  }
};

struct AutoscalTimer {
  bool Enabled = false;
  uint32_t Default = 0;
  std::vector<AsTimeTrigger> TimeTrigger;
  Time Ctime, Mtime;
  static constexpr auto JsonFields() {
    using A = AutoscalTimer;
    return json::Fields(json::Field("enabled", &A::Enabled), json::Field("default", &A::Default),
                        json::Field("time_trigger", &A::TimeTrigger),
                        json::Field("ctime", &A::Ctime), json::Field("mtime", &A::Mtime));
  }
};

struct Autoscaling {
  std::string Vexa;
  std::string Region;
  std::optional<AutoscalCpu> ByCpu;
  std::optional<AutoscalMem> ByMem;
  std::optional<AutoscalReqs> ByReqs;
  std::optional<AutoscalTimer> ByTimer;
  static constexpr auto JsonFields() {
    using A = Autoscaling;
    return json::Fields(json::Field("vexa", &A::Vexa), json::Field("region", &A::Region),
                        json::Field("by_cpu", &A::ByCpu, json::OmitEmpty),
                        json::Field("by_mem", &A::ByMem, json::OmitEmpty),
                        json::Field("by_reqs", &A::ByReqs, json::OmitEmpty),
                        json::Field("by_timer", &A::ByTimer, json::OmitEmpty));
  }
};

struct AutoscalActionArgs {
  std::string Action;
  std::string Region;
  static constexpr auto QueryFields() {
    return json::Fields(json::Field("action", &AutoscalActionArgs::Action),
                        json::Field("region", &AutoscalActionArgs::Region));
  }
};

struct VexasAutoscalingsLogsArgs {
  std::string Region;
  std::string PageNum;
  std::string PageSize;
  std::string From;
  std::string To;
  static constexpr auto QueryFields() {
    using A = VexasAutoscalingsLogsArgs;
    return json::Fields(json::Field("region", &A::Region), json::Field("page_num", &A::PageNum),
                        json::Field("page_size", &A::PageSize), json::Field("from", &A::From),
                        json::Field("to", &A::To));
  }
};

struct ScalingLog {
  std::string Region;
  std::string Verstr;
  std::string TriggerType;
  uint32_t Actual = 0;
  uint32_t Expect = 0;
  std::string Metric;
  std::string Status;
  Time Ctime;
  static constexpr auto JsonFields() {
    using L = ScalingLog;
    return json::Fields(json::Field("region", &L::Region), json::Field("verstr", &L::Verstr),
                        json::Field("trigger_type", &L::TriggerType),
                        json::Field("actual", &L::Actual), json::Field("expect", &L::Expect),
                        json::Field("metric", &L::Metric), json::Field("status", &L::Status),
                        json::Field("ctime", &L::Ctime));
  }
};

struct VexasAutoscalingsLogsRet {
  int32_t Total = 0;
  std::vector<ScalingLog> Logs;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("total", &VexasAutoscalingsLogsRet::Total),
                        json::Field("logs", &VexasAutoscalingsLogsRet::Logs));
  }
};

}  // namespace morva::api
