// The computer's local zone (TZ) set for a test, and the old one restored
// after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace morva::testing {

// Sets the local zone while it lives.
class ScopedLocalZone {
 public:
  explicit ScopedLocalZone(const char* tz) {
    const char* old = std::getenv("TZ");
    if (old) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedLocalZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedLocalZone(const ScopedLocalZone&) = delete;
  ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// A fixture whose tests set the local zone with SetLocal.
class LocalZoneTest : public ::testing::Test {
 protected:
  void SetLocal(const char* tz) {
    zone_.reset();
    zone_.emplace(tz);
  }

 private:
  std::optional<ScopedLocalZone> zone_;
};

}  // namespace morva::testing
