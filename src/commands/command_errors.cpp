#include "commands/command_errors.h"

#include "commands/root.h"
#include "errors/cli_error.h"
#include "errors/rpc_error.h"

namespace morva::commands {
namespace {

class interrupted final : public ErrorValue {
 public:
  std::string Error() const override { return "interrupted"; }
};

}  // namespace

Error usageError(std::string message) {
  return errors::newVexaCliError(errors::ErrCodeUsage, std::move(message));
}

Error callError(const Error& err, const xlog::LoggerPtr& xl) {
  return errors::newRPCErrorWithReqid(err, xl ? xl->ReqId() : std::string());
}

Error interruptedError() {
  return MakeError<interrupted>();
}

bool isInterrupted(const Error& err) {
  return err.As<interrupted>() != nullptr;
}

std::string withCmdName(std::string_view before, std::string_view after) {
  std::string text(before);
  text += cmdName();
  text += after;
  return text;
}

}  // namespace morva::commands
