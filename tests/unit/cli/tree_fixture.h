// A small command tree shaped like the tool's: a root with shared flags and
// a version flag, and subcommands with flags of every type. Each run
// records which command ran, with what arguments and flag values.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace morva::cli::testing {

struct Tree {
  struct Values {
    bool local = false, version = false, all = false, detail = false;
    std::string hosts, id, region, show, mode;
    uint32_t expect = 0, size = 0;
  } v;

  Command root{{.use = "tool <command>", .shortHelp = "A test tool."}};
  Command deploy{{.use = "deploy", .shortHelp = "Deploy things.", .suggestFor = {"history"}}};
  Command log{{.use = "log <app> <release>", .shortHelp = "Search logs."}};
  Command reg{{.use = "register <app>", .shortHelp = "Register an app.", .suggestFor = {"reg"}}};

  std::string ran;  // "deploy [a b]"
  std::string output;

  Tree() {
    root.PersistentFlags().Bool(&v.local, "local", 0, false, "Connect locally.").hidden = true;
    root.PersistentFlags().String(&v.hosts, "hosts_config", 0, "", "Hosts file.").hidden = true;
    root.Flags().Bool(&v.version, "version", 'v', false, "Show version.");
    deploy.Flags().Bool(&v.all, "all", 'a', false, "");
    deploy.Flags().Bool(&v.detail, "detail", 'd', false, "");
    deploy.Flags().String(&v.id, "id", 'i', "", "");
    deploy.Flags().String(&v.region, "region", 'r', "", "");
    deploy.Flags().Uint32(&v.expect, "expect", 'e', 0, "");
    log.Flags().Uint32(&v.size, "size", 0, 100, "");
    log.Flags().String(&v.show, "show", 0, "simple", "simple|detail");
    log.Flags().String(&v.region, "region", 'r', "", "");
    reg.Flags().String(&v.mode, "mode", 'm', "private", "app mode.");
    for (Command* c : {&root, &deploy, &log, &reg}) {
      c->run = [this](Command& cmd, const std::vector<std::string>& args) {
        ran = cmd.Name() + " [";
        for (size_t i = 0; i < args.size(); ++i) ran += (i ? " " : "") + args[i];
        ran += "]";
        return Error();
      };
    }
    root.AddCommand(reg);
    root.AddCommand(deploy);
    root.AddCommand(log);
    root.SetOutput([this](std::string_view text) { output += text; });
  }

  Error Execute(const std::vector<std::string>& args) { return root.Execute(args); }
};

}  // namespace morva::cli::testing
