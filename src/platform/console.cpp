#include "platform/console.h"

#include "platform/console_stream.h"

namespace morva::platform {
namespace {

class Console final : public OutputStream {
 public:
  explicit Console(console::Stream which) : which_(which) {}

 private:
  std::optional<Refusal> Put(std::string_view text) override {
    std::optional<console::WriteFailure> failed = console::WriteAll(which_, text);
    if (!failed) return std::nullopt;
    return Refusal{failed->reason, failed->closedPipe};
  }
  const console::Stream which_;
};

}  // namespace

OutputStream& ConsoleStdout() {
  static auto* out = new Console(console::Stream::Stdout);
  return *out;
}

OutputStream& ConsoleStderr() {
  static auto* err = new Console(console::Stream::Stderr);
  return *err;
}

Error WriteStdout(std::string_view text) {
  return ConsoleStdout().Write(text);
}

Error WriteStderr(std::string_view text) {
  return ConsoleStderr().Write(text);
}

}  // namespace morva::platform
