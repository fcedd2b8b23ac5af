// The credential store's error wrapper: a cause plus context words. Only
// the cause's text reaches the user; the words serve the detail and log
// forms.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace morva::credentials {

class ErrorInfo final : public ErrorValue {
 public:
  ErrorInfo(morva::Error err, morva::Error why, std::vector<std::string> cmd)
      : Err(std::move(err)), Why(std::move(why)), Cmd(std::move(cmd)) {}

  // The cause's text alone.
  std::string Error() const override { return Err.Text(); }
  // " ==> <cause> ~ [<words>]".
  std::string ErrorDetail() const;
  // "<first word> failed:\n" and the detail form.
  std::string LogMessage() const;
  const morva::Error& Cause() const { return Err; }

  morva::Error Err;
  morva::Error Why;
  std::vector<std::string> Cmd;
};

// Wraps cause with context words; a cause that is itself an ErrorInfo with
// a cause is unwrapped first, so wrappers do not nest.
morva::Error Info(const morva::Error& cause, std::vector<std::string> cmd);

}  // namespace morva::credentials
