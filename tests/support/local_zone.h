// The computer's local zone (TZ) set for a test, and the old one restored
// after it.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "platform/env.h"

namespace morva::testing {

// On Windows the local zone is the system's, which TZ does not set: the
// tests that need one of their own are skipped there.
#ifdef _WIN32
inline constexpr bool kTzSetsLocalZone = false;
#else
inline constexpr bool kTzSetsLocalZone = true;
#endif

// Sets TZ, or unsets it for null, and has the C library read it again.
inline void PutTz(const char* tz) {
  EXPECT_FALSE(tz != nullptr ? platform::Setenv("TZ", tz) : platform::Unsetenv("TZ"));
#ifdef _WIN32
  _tzset();
#else
  ::tzset();
#endif
}

// Sets the local zone while it lives.
class ScopedLocalZone {
 public:
  explicit ScopedLocalZone(const char* tz) {
    std::string old;
    if (platform::LookupEnv("TZ", &old)) old_ = std::move(old);
    PutTz(tz);
  }
  ~ScopedLocalZone() { PutTz(old_ ? old_->c_str() : nullptr); }
  ScopedLocalZone(const ScopedLocalZone&) = delete;
  ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// A fixture whose tests set the local zone with SetLocal.
class LocalZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kTzSetsLocalZone) GTEST_SKIP() << "TZ does not set the local zone here";
  }
  void SetLocal(const char* tz) {
    zone_.reset();
    zone_.emplace(tz);
  }

 private:
  std::optional<ScopedLocalZone> zone_;
};

}  // namespace morva::testing
