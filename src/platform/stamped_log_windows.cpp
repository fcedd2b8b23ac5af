#include <windows.h>

#include <cstdio>

#include "platform/stamped_log.h"

namespace morva::platform {

std::string LocalTimeStamp() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u/%02u/%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return buf;
}

}  // namespace morva::platform
