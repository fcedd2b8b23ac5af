// The command-line framework over any command line: a small tree with
// flags of every kind (shorthands, persistent and hidden ones among them)
// runs a command, prints help or refuses with an error, and the positional
// arguments handed to a command are arguments that were typed, in order.
// The input holds the arguments separated by NUL bytes, as argv has them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/parser.h"
#include "support.h"

namespace morva::fuzz {
namespace {

struct Tree {
  cli::Command root{{.use = "tool", .shortHelp = "A tool"}};
  cli::Command deploy{{.use = "deploy <vexa> <version>",
                       .shortHelp = "Deploy a release",
                       .example = "tool deploy demo v1 --region z0",
                       .suggestFor = {"ship"}}};
  cli::Command log{{.use = "log <vexa> <version>", .shortHelp = "Search logs"}};
  cli::Command list{{.use = "list", .shortHelp = "List vexas"}};
  bool local = false, all = false, detail = false;
  std::string hosts, region, from, show;
  uint32_t expect = 0, size = 0;
  std::vector<std::string> ran;  // the positional arguments of the command run

  Tree() {
    root.PersistentFlags().Bool(&local, "local", 0, false, "local controller").hidden = true;
    root.PersistentFlags().String(&hosts, "hosts_config", 0, "", "host file").hidden = true;
    deploy.Flags().String(&region, "region", 'r', "", "region");
    deploy.Flags().Uint32(&expect, "expect", 'e', 1, "instances");
    deploy.Flags().Bool(&all, "all", 'a', false, "all");
    log.Flags().String(&from, "from", 0, "", "from");
    log.Flags().Uint32(&size, "size", 's', 100, "lines");
    log.Flags().String(&show, "show", 0, "simple", "form");
    log.Flags().Bool(&detail, "detail", 'd', false, "details");
    for (cli::Command* c : {&deploy, &log, &list}) {
      c->run = [this](cli::Command&, const std::vector<std::string>& args) {
        ran = args;
        return Error();
      };
      root.AddCommand(*c);
    }
    root.SetHelpLayout({.groups = {"Basic"},
                        .groupOf = [](std::string_view) { return std::string("Basic"); },
                        .footer = "Use \"tool help\" for more."});
  }
};

// Whether part is a subsequence of whole.
bool within(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t at = 0;
  for (const std::string& p : part) {
    while (at < whole.size() && whole[at] != p) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find('\0', start), text.size());
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (text.empty()) args.clear();

  fuzz::Tree tree;
  std::string printed;
  tree.root.SetOutput([&](std::string_view s) { printed.append(s); });
  Error err = tree.root.Execute(args);
  if (!err) fuzz::Expect(fuzz::within(tree.ran, args), "positional arguments are typed ones");

  for (const cli::Command* c : {&tree.deploy, &tree.log, &tree.root}) {
    std::vector<size_t> words = cli::CommandWords(c->AcceptedFlags(), args);
    for (size_t i = 0; i < words.size(); ++i) {
      fuzz::Expect(words[i] < args.size() && (i == 0 || words[i - 1] < words[i]),
                   "command words are arguments, in order");
    }
  }
  return 0;
}
