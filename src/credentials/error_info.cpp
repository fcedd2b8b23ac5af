#include "credentials/error_info.h"

namespace morva::credentials {

std::string ErrorInfo::ErrorDetail() const {
  std::string words;
  for (const std::string& w : Cmd) {
    if (!words.empty()) words += ' ';
    words += w;
  }
  return " ==> " + Err.Text() + " ~ [" + words + "]";
}

std::string ErrorInfo::LogMessage() const {
  if (Cmd.empty()) return ErrorDetail();
  return Cmd.front() + " failed:\n" + ErrorDetail();
}

morva::Error Info(const morva::Error& cause, std::vector<std::string> cmd) {
  morva::Error err = cause;
  if (const auto* inner = cause.As<ErrorInfo>(); inner && inner->Cause()) err = inner->Cause();
  return MakeError<ErrorInfo>(std::move(err), morva::Error(), std::move(cmd));
}

}  // namespace morva::credentials
