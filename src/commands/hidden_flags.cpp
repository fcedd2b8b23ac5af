#include "commands/hidden_flags.h"

#include "base/go_text.h"
#include "chrono/duration.h"

namespace morva::commands {

cli::Flag& offeredHidden(cli::Flag& flag) {
  flag.hidden = true;
  flag.offered = true;
  return flag;
}

Result<std::chrono::nanoseconds> flagDuration(std::string_view name, const std::string& text,
                                              std::string_view example) {
  auto d = ParseDuration(text);
  if (d.err || *d <= std::chrono::nanoseconds::zero()) {
    return NewError("invalid " + std::string(name) + " " + Quote(text) + ": a duration such as " +
                    std::string(example));
  }
  return d;
}

}  // namespace morva::commands
