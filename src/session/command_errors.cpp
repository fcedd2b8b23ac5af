#include "session/command_errors.h"

#include "errors/cli_error.h"
#include "errors/rpc_error.h"

namespace morva::commands {
namespace {

class interrupted final : public ErrorValue {
 public:
  std::string Error() const override { return "interrupted"; }
};

// An error with the exit status it ends the process with.
class exitStatusError final : public ErrorValue {
 public:
  exitStatusError(morva::Error err, int status) : err_(std::move(err)), status_(status) {}
  std::string Error() const override { return err_.Text(); }
  int status() const { return status_; }

 private:
  morva::Error err_;
  int status_;
};

}  // namespace

Error usageError(std::string message) {
  return errors::newVexaCliError(errors::ErrCodeUsage, std::move(message));
}

Error callError(const Error& err, const xlog::LoggerPtr& xl) {
  return errors::newRPCErrorWithReqid(err, xl ? xl->ReqId() : std::string());
}

Error withExitStatus(Error err, int status) {
  return MakeError<exitStatusError>(std::move(err), status);
}

int exitStatusOf(const Error& err) {
  if (!err) return 0;
  if (isInterrupted(err)) return kInterruptedStatus;
  const auto* withStatus = err.As<exitStatusError>();
  return withStatus ? withStatus->status() : 1;
}

Error interruptedError() {
  return MakeError<interrupted>();
}

bool isInterrupted(const Error& err) {
  return err.As<interrupted>() != nullptr;
}

std::string withCmdName(std::string_view cmdName, std::string_view before, std::string_view after) {
  std::string text(before);
  text += cmdName;
  text += after;
  return text;
}

}  // namespace morva::commands
