// Waiting for a deploy to run: the deploy polled by its id, and the
// instances of its release in its region, until it runs, fails or the
// time is up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/output_stream.h"
#include "session/client.h"

namespace morva::commands {

enum class deployState { running, failed, inProgress };

// Statuses compared without letter case: "running", "success" and
// "succeeded" run; "failed", "failure" and "error" failed; the rest is
// still under way.
deployState deployStateOf(std::string_view status);

struct deployWait {
  std::string vexa, version, region, deploymentId;
  uint32_t expect = 0;
  std::chrono::nanoseconds timeout = std::chrono::minutes(10);
  std::chrono::nanoseconds poll = std::chrono::seconds(2);
  // The clock of the time shown and of the timeout.
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// Polls until the deploy runs with its instances (where the controller
// lists instances of the release in the region, expect of them running),
// then returns none. A failed deploy is its message as the error; the
// timeout, an interrupt and a failed poll end it as errors too. Progress
// goes to progress (standard error): one line kept up to date on a
// terminal, a line per change otherwise.
Error waitForDeploy(const ReqClient& rc, const deployWait& wait, OutputStream& progress);

}  // namespace morva::commands
