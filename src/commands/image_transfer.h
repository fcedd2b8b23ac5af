// One run of push or pull: the steps both share, up to the image token
// and from the daemon's progress stream on, and what must be undone on
// every way out.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "commands/commands.h"
#include "commands/docker_utils.h"
#include "http/message.h"
#include "records/catalog.h"

namespace morva::commands {

class imageTransferRun {
  // Declared before cleanups, so it outlives them: the task it watches
  // with ends when the last clean-up action cancels the command context.
  std::optional<interruptWatcher> watcher_;

 public:
  // Assembles the controller client, derives the command context (its
  // cancellation the first clean-up action), turns interrupts into that
  // cancellation, checks for exactly one argument (missingName otherwise)
  // and asks the controller for the image's token of scope.
  Error Begin(const Factory& f, const std::vector<std::string>& args, const std::string& scope,
              const std::string& missingName);
  // Notes the start of the transfer.
  void StartClock() { start_ = now_(); }
  // Draws the progress stream the daemon answered with on the output
  // (closed by the clean-up actions) and notes the elapsed time. The
  // daemon's refusal comes back unchanged, a failure the stream reports or
  // a broken stream as errorPrefix, the error's text and a newline.
  Error Transfer(Result<std::unique_ptr<http::Body>> stream, const std::string& errorPrefix);
  // The time from StartClock to the end of the stream, as text.
  const std::string& elapsed() const { return elapsed_; }

  cleanupStack cleanups;
  ContextPtr ctx;         // the command context
  std::string imageName;  // the argument as typed
  api::ImageToken token;  // token.ImageName is the registry-qualified name

 private:
  std::chrono::steady_clock::time_point start_;
  std::string elapsed_;
  std::shared_ptr<OutputStream> out_;  // where the progress is drawn
  std::function<std::chrono::steady_clock::time_point()> now_;
};

}  // namespace morva::commands
