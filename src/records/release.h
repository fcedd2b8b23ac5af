// Releases: the body that creates one and the answers that describe them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "chrono/time.h"
#include "json/codec.h"
#include "json/compact_time.h"
#include "json/views.h"

namespace morva::api {

struct HealthCheck {
  std::string Path;      // the URL path probed on an instance
  uint32_t Timeout = 0;  // seconds
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("path", &HealthCheck::Path),
                        json::Field("timeout", &HealthCheck::Timeout));
  }
};

struct EnvVariable {
  std::string Key;
  std::string Value;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("key", &EnvVariable::Key),
                        json::Field("value", &EnvVariable::Value));
  }
};

// Environment variables by region name ("global" for every region). An
// absent map and an empty one show differently.
using EnvMap = std::optional<std::map<std::string, std::vector<EnvVariable>>>;
// Absent is written as null, an empty list as [].
using LogPaths = std::optional<std::vector<std::string>>;

struct ReleaseArgs {
  std::string Verstr;
  std::string Desc;
  std::string Image;  // image reference with tag
  std::string Flavor;
  std::string MntPath;
  uint32_t Port = 0;
  HealthCheck HealthCk;
  EnvMap Env;
  LogPaths LogFilePaths;
  static constexpr auto JsonFields() {
    using R = ReleaseArgs;
    return json::Fields(
        json::Field("verstr", &R::Verstr), json::Field("desc", &R::Desc, json::OmitEmpty),
        json::Field("image", &R::Image), json::Field("flavor", &R::Flavor),
        json::Field("mount_path", &R::MntPath), json::Field("port", &R::Port),
        json::Field("health_check", &R::HealthCk), json::Field("env", &R::Env, json::OmitEmpty),
        json::Field("log_file_paths", &R::LogFilePaths));
  }
};

struct Release {
  std::string Verstr;
  std::string Desc;
  std::string Image;
  std::string Flavor;
  std::string Network;
  HealthCheck HealthCk;
  EnvMap Env;
  LogPaths LogFilePaths;
  Time Ctime;
  static constexpr auto JsonFields() {
    return json::Fields(
        json::Field("verstr", &Release::Verstr),
        json::Field("desc", &Release::Desc, json::OmitEmpty), json::Field("image", &Release::Image),
        json::Field("flavor", &Release::Flavor), json::Field("network", &Release::Network),
        json::Field("health_check", &Release::HealthCk),
        json::Field("env", &Release::Env, json::OmitEmpty),
        json::Field("log_file_paths", &Release::LogFilePaths),
        json::Field("ctime", &Release::Ctime));
  }
};

// A release as a vexa's listing has it, for listings of a great many: its
// texts, lists and maps view copies, packed in blocks, that the VexaBrief
// it came in keeps (see json/views.h), so that the record is plain bytes.
// It reads and writes as Release does.
struct HealthCheckView {
  std::string_view Path;
  uint32_t Timeout = 0;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("path", &HealthCheckView::Path),
                        json::Field("timeout", &HealthCheckView::Timeout));
  }
};

struct EnvVariableView {
  std::string_view Key;
  std::string_view Value;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("key", &EnvVariableView::Key),
                        json::Field("value", &EnvVariableView::Value));
  }
};

using EnvMapView = std::optional<json::ViewMap<std::span<const EnvVariableView>>>;
using LogPathsView = std::optional<std::span<const std::string_view>>;

struct ListedRelease {
  std::string_view Verstr;
  std::string_view Desc;
  std::string_view Image;
  std::string_view Flavor;
  std::string_view Network;
  HealthCheckView HealthCk;
  EnvMapView Env;
  LogPathsView LogFilePaths;
  CompactTime Ctime;
  static constexpr auto JsonFields() {
    using R = ListedRelease;
    return json::Fields(
        json::Field("verstr", &R::Verstr), json::Field("desc", &R::Desc, json::OmitEmpty),
        json::Field("image", &R::Image), json::Field("flavor", &R::Flavor),
        json::Field("network", &R::Network), json::Field("health_check", &R::HealthCk),
        json::Field("env", &R::Env, json::OmitEmpty),
        json::Field("log_file_paths", &R::LogFilePaths), json::Field("ctime", &R::Ctime));
  }
};

static_assert(std::is_trivially_copyable_v<ListedRelease>);

// Instances of a release in one region.
struct Runtime {
  std::string Region;
  uint32_t Expect = 0;
  uint32_t Actual = 0;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("region", &Runtime::Region),
                        json::Field("expect", &Runtime::Expect),
                        json::Field("actual", &Runtime::Actual));
  }
};

// The same in a listing of a vexa's releases, viewing the texts its
// listing keeps.
struct RuntimeView {
  std::string_view Region;
  uint32_t Expect = 0;
  uint32_t Actual = 0;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("region", &RuntimeView::Region),
                        json::Field("expect", &RuntimeView::Expect),
                        json::Field("actual", &RuntimeView::Actual));
  }
};

// A release's members and its instances side by side in one object.
struct ReleaseDetail : Release {
  std::vector<Runtime> Instances;
  static constexpr auto JsonFields() {
    return std::tuple_cat(Release::JsonFields(),
                          json::Fields(json::Field("instances", &ReleaseDetail::Instances)));
  }
};

// The same in a listing of a vexa's releases.
struct ListedReleaseDetail : ListedRelease {
  std::span<const RuntimeView> Instances;
  static constexpr auto JsonFields() {
    return std::tuple_cat(ListedRelease::JsonFields(),
                          json::Fields(json::Field("instances", &ListedReleaseDetail::Instances)));
  }
};

static_assert(std::is_trivially_copyable_v<ListedReleaseDetail>);

}  // namespace morva::api
