#include <time.h>

#include <mutex>

#include "platform/env.h"
#include "platform/timezone.h"

namespace morva::platform {

LocalZone LocalZoneAt(int64_t unixSeconds) {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
  auto t = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return {0, "UTC"};
  return {static_cast<int>(tm.tm_gmtoff), tm.tm_zone ? tm.tm_zone : ""};
}

std::vector<std::string> ZoneDatabaseDirs() {
  std::vector<std::string> dirs;
  for (const char* name : {"ZONEINFO", "TZDIR"}) {
    std::string dir = Getenv(name);
    if (!dir.empty()) dirs.push_back(dir);
  }
  for (const char* dir : {"/usr/share/zoneinfo", "/usr/share/lib/zoneinfo", "/etc/zoneinfo"}) {
    dirs.emplace_back(dir);
  }
  return dirs;
}

}  // namespace morva::platform
