// The output of the listings: their aligned tables, written to the
// command's output as they are aligned, and the hidden --json flag: the records as
// one JSON document, named as the controller names them, for scripts (jq)
// instead of the tables.
#pragma once

#include <memory>

#include "base/output_stream.h"
#include "cli/command.h"
#include "commands/commands.h"
#include "commands/logger.h"
#include "json/codec.h"
#include "render/layout.h"

namespace morva::commands {

// Adds --json to cmd, storing its value in *target.
void addJSONFlag(cli::Command& cmd, bool* target);

// Prints value as compact JSON on its own line, its text handed on in
// pieces as it is written rather than built whole first.
template <class T>
void printJSON(const ConsoleLogger& logger, const T& value) {
  auto write = [&logger](std::string_view text) {
    // A failed write stays with the stream, which fails the command at its end.
    IgnoreError(logger.stream().Write(text));
  };
  json::Writer w{json::Writer::Sink(write)};
  json::Codec<T>::Encode(w, value);
  w.Flush();
  write("\n");
}

// Prints data through layout on out, its text handed on in pieces as it
// is aligned rather than built whole first.
template <class T>
void printLayout(OutputStream& out, const render::Layout<T>& layout, const T& data) {
  render::renderIdentTo(layout, data, [&out](std::string_view text) {
    // A failed write stays with the stream, which fails the command at its end.
    IgnoreError(out.Write(text));
  });
}

// What a listing without flags of its own is built with.
struct listingDeps {
  Factory f;
  std::shared_ptr<bool> json = std::make_shared<bool>(false);
};

// A listing command of spec whose run function, wrapped by wrapError, is
// run(deps, args); it takes --json.
std::unique_ptr<cli::Command> listingCommand(cli::CommandSpec spec, const Factory& f,
                                             Error (*run)(const listingDeps&,
                                                          const std::vector<std::string>&));

}  // namespace morva::commands
