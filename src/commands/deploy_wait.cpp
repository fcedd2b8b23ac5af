/*
 * Polls a deploy until it runs, fails, times out or is interrupted. Each round of waitForDeploy
 * takes one observation, which joins the deploy's status with a count of its running instances,
 * shows it through progressLine, and then decides whether to stop or sleep. An interruptWatcher
 * cancels the context that both the requests and the sleep use, so an interrupt ends either of
 * them. Each way out calls Finish first, so that later output starts on a fresh line.
 */
#include "commands/deploy_wait.h"

#include <algorithm>

#include "chrono/duration.h"
#include "commands/docker_utils.h"
#include "json/codec.h"
#include "platform/console.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

using Clock = std::chrono::steady_clock;

struct observed {
  std::string status;
  std::string message;
  uint32_t running = 0;
  // Tells "listed, but none running" from "not listed at all"; running is 0 in both cases.
  bool reported = false;  // the controller lists instances of the release there
};

// Shows each observation: on a terminal by rewriting one line, in a pipe
// by a line whenever what it says changes.
class progressLine {
 public:
  // The terminal test asks about descriptor 2, so out is expected to be standard error.
  progressLine(std::string id, OutputStream& out)
      : id_(std::move(id)), out_(out), terminal_(platform::TerminalWidth(2) > 0) {}
  void Show(const observed& now, uint32_t expect, Clock::duration elapsed) {
    // The elapsed time is left out of this text because it is what a pipe compares: a ticking
    // clock alone must not add a line.
    std::string what =
        now.status + ", " + std::to_string(now.running) + "/" + std::to_string(expect) + " running";
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    std::string line = "deploy " + id_ + ": " + what + ", " + DurationString(seconds);
    if (terminal_) {
      // The carriage return goes back to the start of the line and the escape erases what a longer
      // previous text left at its end.
      IgnoreError(out_.Write("\r" + line + "\x1b[K"));
      drawn_ = true;
    } else if (what != last_) {
      IgnoreError(out_.Write(line + "\n"));
    }
    last_ = what;
  }
  // Ends the line kept on a terminal.
  void Finish() {
    if (drawn_) IgnoreError(out_.Write("\n"));
    drawn_ = false;
  }

 private:
  std::string id_;
  OutputStream& out_;
  bool terminal_;
  bool drawn_ = false;
  std::string last_;
};

// Both requests must succeed; if either fails, the whole observation is an error and no
// half-filled one is shown.
Result<observed> observe(const ReqClient& rc, const ContextPtr& ctx, const deployWait& w) {
  Result<api::Deployment> deploy = rc.client->GetDeployment(ctx, w.vexa, w.deploymentId);
  if (deploy.err) return deploy.err;
  observed now{.status = deploy->Status, .message = deploy->Message};
  Result<api::VexaInstanceGroups> groups =
      rc.client->GetVexaInstances(ctx, w.vexa, {w.region, w.version});
  if (groups.err) return groups.err;
  for (const auto& group : groups->Items) {
    // Groups of other regions or versions are skipped, so their instances never count towards
    // expect.
    if (group.Region != w.region || group.Verstr != w.version) continue;
    now.reported = true;
    for (const auto& instance : group.Instances) {
      if (json::AsciiEqualFold(instance.Status, "running")) ++now.running;
    }
  }
  return now;
}

}  // namespace

deployState deployStateOf(std::string_view status) {
  for (std::string_view word : {"running", "success", "succeeded"}) {
    if (json::AsciiEqualFold(status, word)) return deployState::running;
  }
  for (std::string_view word : {"failed", "failure", "error"}) {
    if (json::AsciiEqualFold(status, word)) return deployState::failed;
  }
  return deployState::inProgress;
}

Error waitForDeploy(const ReqClient& rc, const deployWait& w, OutputStream& progress) {
  auto [ctx, cancel] = Context::WithCancel(rc.ctx);
  interruptWatcher watcher(ctx, cancel);
  progressLine line(w.deploymentId, progress);
  const Clock::time_point start = w.now();
  for (;;) {
    Result<observed> now = observe(rc, ctx, w);
    // Tested before now.err, since a request cut short by the interrupt may also fail and would
    // otherwise be reported as a failed call.
    if (ctx->Done()) {
      line.Finish();
      return interruptedError();
    }
    if (now.err) {
      line.Finish();
      return callError(now.err, rc.xl);
    }
    Clock::duration elapsed = w.now() - start;
    line.Show(*now, w.expect, elapsed);
    deployState state = deployStateOf(now->status);
    if (state == deployState::failed) {
      line.Finish();
      // The deploy's own word on what went wrong is the error line.
      return NewError(now->message.empty() ? "deploy " + w.deploymentId + " " + now->status
                                           : now->message);
    }
    // Instances are held against expect only where the controller lists them. With expect 3, a
    // running deploy at 2/3 keeps waiting, while one with no listed group is done on its status
    // alone.
    if (state == deployState::running && (!now->reported || now->running == w.expect)) {
      line.Finish();
      return {};
    }
    // Comes after the test for success, so a deploy found running on the last poll still succeeds
    // even if the time is up. At least one poll is made, whatever the timeout.
    if (elapsed >= w.timeout) {
      line.Finish();
      return NewError("deploy " + w.deploymentId + " was not running after " +
                      DurationString(w.timeout) + ": status " + now->status + ", " +
                      std::to_string(now->running) + "/" + std::to_string(w.expect) +
                      " instances running");
    }
    // The sleep is cut to the time left, so the last poll falls at the deadline. With a 5s timeout
    // and a 2s poll, and requests that take no time, polls come at 0, 2, 4 and 5 seconds.
    auto left = std::chrono::duration_cast<Clock::duration>(w.timeout) - elapsed;
    if (ctx->WaitFor(std::min(std::chrono::duration_cast<Clock::duration>(w.poll), left))) {
      line.Finish();
      return interruptedError();
    }
  }
}

}  // namespace morva::commands
