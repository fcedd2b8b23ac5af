#include "commands/root.h"

#include <chrono>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "commands/completion.h"
#include "commands/logger.h"
#include "platform/args.h"
#include "platform/console.h"
#include "platform/stamped_log.h"
#include "render/render.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

constexpr std::string_view kToolName = "morvactl";

Error rootRun(const RootOptions& opts, const ConsoleLogger& logger, cli::Command& cmd) {
  if (opts.showVersion) {
    printVersion(logger);
  } else {
    cmd.Help();
  }
  return {};
}

}  // namespace

void printVersion(const ConsoleLogger& logger) {
  logger.Println("Kelvo zarn command-line tool, version: ", VERSION);
}

std::string command_type(std::string_view name) {
  for (std::string_view essential : {"list", "push", "image", "deploy", "release", "register"}) {
    if (name == essential) return "Essential";
  }
  if (name == "login" || name == "logout") return "Login";
  return "Other";
}

std::string replaceToolName(std::string_view written, std::string_view replacement) {
  std::string out;
  for (size_t at; (at = written.find(kToolName)) != std::string_view::npos;) {
    out += written.substr(0, at);
    out += replacement;
    written.remove_prefix(at + kToolName.size());
  }
  out += written;
  return out;
}

std::string exampleText(std::string_view cmdName, std::string_view written) {
  return replaceToolName(render::renderIdent(written), "  " + std::string(cmdName));
}

std::unique_ptr<cli::Command> rootCmd(const FactoryOf& factoryOf) {
  auto opts = std::make_shared<RootOptions>();
  Factory f = factoryOf(opts);
  auto root = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = f.cmdName() + " <command>",
      .shortHelp = "Kelvo zarn command-line tool.",
      .longHelp = "To create, deploy and maintain your Kelvo vexa with ease. With this tool, you "
                  "can:\n"
                  "    * Register/unregister an vexa;\n"
                  "    * Build and deploy an vexa;\n"
                  "    * List existing vexas;\n",
  });
  root->run = [opts, f](cli::Command& cmd, const std::vector<std::string>&) {
    return rootRun(*opts, f.logger(), cmd);
  };
  root->SetOutput([out = f.Out](std::string_view text) {
    // A failed write stays with the stream, which fails the command at its end.
    IgnoreError(out->Write(text));
  });
  // Each command is built when it is named or the whole tree is read; the
  // root's help lists the name and short help given here, which are the
  // command's own (the tests compare them).
  struct Placeholder {
    std::string_view name;
    std::string_view shortHelp;
    std::unique_ptr<cli::Command> (*build)(const Factory& f);
    bool hidden = false;
  };
  static constexpr Placeholder kCommands[] = {
      {"apply",
       "Request access permission to the vexa app from others (or 3rd party vexa service).",
       applyCmd},
      {"attach", "Attach into a running instance", attachCmd},
      {"deploy", "List deploys or resize a running deploy.", deployCmd},
      {"flavor", "List flavors.", flavorsCmd},
      {"image", "List docker images that have been uploaded.", listImageCmd},
      {"instance", "List instances.", instanceCmd},
      {"list", "List vexas.", listCmd},
      {"log", "Search vexa's logs.", logCmd},
      {"login", "Login your account. You must login before running other commands.", loginCmd},
      {"logout", "Logout your account.", logoutCmd},
      {"pull", "Pull a docker image from the kelvo vexa repository.", pullImageCmd},
      {"push", "Push a docker image to register the kelvo vexa repository.", pushImageCmd},
      {"region", "List regions.", regionCmd},
      {"register", "Register an vexa.", registerCmd},
      {"release", "List releases or create one release.", releaseCmd},
      {"unapply", "Revoke access permission to the vexa app.", unApplyCmd},
      {"unregister", "Unregister an vexa.", unRegisterCmd},
      // Hidden: for shells that complete the command line.
      {"completion", "Print a shell completion script.", completionCmd, true},
      {kCompleteCommand, "List names for a shell completion script.", completeCmd, true},
  };
  for (const Placeholder& cmd : kCommands) {
    root->AddCommand(cmd.name, cmd.shortHelp, cmd.hidden,
                     [shared = std::make_shared<const Factory>(f), build = cmd.build] {
                       return build(*shared);
                     });
  }
  root->SetHelpLayout({
      .groups = {"Login", "Essential", "Other"},
      .groupOf = command_type,
      .footer = "Kelvo zarn command-line tool, version: " + std::string(VERSION),
  });
  cli::FlagSet& shared = root->PersistentFlags();
  shared.Bool(&opts->local, "local", 0, false, "Connect to local backend.").hidden = true;
  cli::Flag& hosts =
      shared.String(&opts->hostsConfigFile, "hosts_config", 0, "", "Use local host config file.");
  hosts.hidden = true;
  hosts.completion = cli::Files();
  root->Flags().Bool(&opts->showVersion, "version", 'v', false, "Show version of this tool.");
  return root;
}

namespace {

// The console's stream, which outlives every command.
std::shared_ptr<OutputStream> consoleStream(OutputStream& stream) {
  return std::shared_ptr<OutputStream>(std::shared_ptr<void>(), &stream);
}

}  // namespace

Factory processFactory(const std::shared_ptr<const RootOptions>& root, Invocation invocation) {
  std::shared_ptr<OutputStream> err = consoleStream(platform::ConsoleStderr());
  auto shared = std::make_shared<const Invocation>(std::move(invocation));
  return Factory{
      .Client = [root, shared, err] { return obtainReqClient(*root, *shared, err); },
      .StoredKeysClient = [root, shared,
                           err] { return obtainStoredKeysClient(*root, *shared, err); },
      .QuietClient = [root, shared, err] { return obtainReqClient(*root, *shared, err); },
      .DockerClient =
          [shared, err](const std::string& reqId) {
            return obtainDockerCli(shared->getenv, err, reqId);
          },
      .Out = consoleStream(platform::ConsoleStdout()),
      .Err = err,
      .invocation = *shared,
  };
}

int Main(int argc, char** argv) {
  Invocation invocation = processInvocation(platform::CommandLine(argc, argv));
  if (platform::StartedFromGraphicalShell()) {
    // Nobody may be there to read it; the pause below is what matters.
    IgnoreError(platform::WriteStderr(
        "This is a command line tool\n\nYou need to open cmd.exe and run it from there.\n"));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return 1;
  }
  const std::vector<std::string>& all = invocation.words;
  std::vector<std::string> args(all.empty() ? all.end() : all.begin() + 1, all.end());
  Error err = rootCmd([&invocation](const std::shared_ptr<const RootOptions>& root) {
                return processFactory(root, invocation);
              })->Execute(args);
  // Work done is no success when its output did not all arrive: a table
  // cut short by a full disk must not pass for the whole answer.
  if (!err) err = platform::ConsoleStdout().Failure();
  if (!err) err = platform::ConsoleStderr().Failure();
  // The one place that turns how a command ended into its line and the
  // process's status.
  if (err && !isInterrupted(err)) {
    // The framework's words over the command line as typed keep their
    // lines (the commands meant); every other error may carry a peer's.
    if (err.As<cli::CommandLineError>()) {
      platform::StampedLog(err.Text());
    } else {
      platform::StampedLine(err.Text());
    }
  }
  return exitStatusOf(err);
}

}  // namespace morva::commands
