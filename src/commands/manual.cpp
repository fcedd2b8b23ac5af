#include "commands/manual.h"

#include "cli/manpage.h"
#include "commands/commands.h"
#include "commands/completion.h"
#include "commands/root.h"
#include "platform/fs.h"
#include "platform/stamped_log.h"

namespace morva::commands {
namespace {

using Kind = cli::ManBlock::Kind;

cli::ManBlock para(std::string text) {
  return {.kind = Kind::Paragraph, .text = std::move(text)};
}
cli::ManBlock item(std::string tag, std::string text) {
  return {.kind = Kind::Item, .tag = std::move(tag), .text = std::move(text)};
}
cli::ManBlock literal(std::string text) {
  return {.kind = Kind::Literal, .text = std::move(text)};
}

cli::ManSection environment() {
  return {
      "ENVIRONMENT",
      {
          item("DOCKER_HOST",
               "The Docker daemon that push and pull use: unix:///path, tcp://host:port, or on\n"
               "Windows npipe:////./pipe/docker_engine. Unset or empty, the daemon of the\n"
               "Docker CLI's current context; for the context \"default\", or none,\n"
               "unix:///var/run/docker.sock."),
          item("DOCKER_CONTEXT, DOCKER_CONFIG",
               "The Docker CLI's context whose daemon push and pull use when DOCKER_HOST is\n"
               "unset (else currentContext in config.json), and the folder of its\n"
               "configuration (default ~/.docker). A context reached over ssh or with TLS\n"
               "material cannot be used; set DOCKER_HOST instead."),
          item("DOCKER_API_VERSION",
               "The Docker Engine API version of every request to the daemon, such as 1.41.\n"
               "Unset, requests go at 1.20 and, with a daemon that no longer serves it, at\n"
               "the newest version both the daemon and morvactl speak (1.20 to 1.52)."),
          item("LOCALAPPDATA, APPDATA, HOME",
               "Where the credential file is kept: LOCALAPPDATA/morvactl/conf, else\n"
               "APPDATA/morvactl/conf, else HOME/.morvactl (HOMEDRIVE followed by HOMEPATH\n"
               "when HOME is empty)."),
          item("http_proxy, https_proxy, no_proxy",
               "The proxy for http:// and https:// requests to the controller and to a\n"
               "Docker daemon at a tcp:// address, and the hosts reached directly: a\n"
               "comma-separated list of *, IP addresses, CIDR networks and domains, each with\n"
               "an optional :port. The upper-case names are read when the lower-case ones\n"
               "are unset or empty (HTTP_PROXY not when REQUEST_METHOD is set). Loopback\n"
               "hosts and Docker's local sockets are never proxied."),
          item("SSL_CERT_FILE, SSL_CERT_DIR",
               "A file of PEM certificates, and a folder of them named by hash, that an\n"
               "https:// controller's certificate is checked against instead of the system's\n"
               "store (on Linux; on Windows the system's store is always used)."),
          item("MORVACTL_TIMEOUT",
               "A deadline for the whole command, counted from its start: a duration such as\n"
               "90s, 2m or 1h30m. A command still running then ends with an error. Unset,\n"
               "empty or 0: no deadline."),
          item("MORVACTL_ACCESS_KEY, MORVACTL_SECRET_KEY",
               "When both are set and not empty, every command that needs keys uses them\n"
               "instead of the credential file, which is then neither read nor required;\n"
               "login and logout keep working on the file. One set without the other is an\n"
               "error naming both. This is how a CI pipeline uses the tool without writing\n"
               "the secret to disk or showing it in the process list."),
          item("MORVACTL_DEBUG",
               "With the value api (or 1, or true), every HTTP exchange with the controller\n"
               "and the Docker daemon is traced on standard error: method, URL, request\n"
               "headers, status, answer headers, the time taken, the request id and the\n"
               "first 2 KiB of each JSON body. The signature in Authorization, the\n"
               "X-Registry-Auth header and the registry token of an image-token answer are\n"
               "shown as <redacted>; the secret key never appears, and standard output is\n"
               "the same as without the trace. Another value is refused with an error\n"
               "before anything is sent."),
      },
  };
}

cli::ManSection moreFlags() {
  return {
      "MORE FLAGS",
      {
          para("Flags that no help page lists, for following a deploy and for scripts; the\n"
               "shells complete them."),
          item("log ... --follow [--interval 2s]",
               "After the search, search again every interval for the records newer than those\n"
               "shown and print each new one once, in the --show form, until Ctrl-C, which\n"
               "ends the command with status 130. A failed search ends it with its error."),
          item("deploy <vexa> <verstr> -r <region> -e <num> --wait [--timeout 10m]",
               "After the deploy, poll it until its status says it runs (running, success or\n"
               "succeeded, in any letter case) with <num> instances running where the\n"
               "controller lists them; progress goes to standard error. A failed status\n"
               "(failed, failure, error) ends with the deploy's message as the error, and so\n"
               "does the timeout, with what was seen last."),
          item("--json",
               "On list, region, flavor, image, release (a vexa or one release), deploy --all\n"
               "or --id and instance: one JSON document on standard output, the records as\n"
               "the controller names them, times in RFC 3339, instead of the table."),
      },
  };
}

cli::ManSection notes() {
  return {
      "NOTES",
      {
          item("deploy --expect",
               "The count is a word of its own: --expect 2 or -e 2. The forms --expect=2 and\n"
               "-e2 are read, yet do not count as giving it, and neither does a word after\n"
               "--: deploy then says Missing `--expect <num>`. and sends nothing."),
          item("log --from, --to",
               "Times are written YYYYMMDDhhmmss (or YYYYMMDDhhmm, or YYYYMMDD) and read as\n"
               "the time of Asia/Shanghai (UTC+8), whatever the local zone: --from\n"
               "20270103090000 is 01:00 UTC on 3 January 2027. Without them the controller\n"
               "chooses the range."),
          item("zarn.yaml",
               "The keys of a release: vexaname, verstr, desc, image (with its tag), flavor,\n"
               "port (the TCP port the app listens on in its container, where the health\n"
               "check and requests go), mount_path (the path in the container where the\n"
               "platform mounts the release's storage; empty for none), health_check with\n"
               "path and timeout, env (per region, or global) and log_file_paths. The\n"
               "default file of release --mkconfig leaves port and mount_path out: add\n"
               "them when the app needs them, as in \"port: 8080\"."),
      },
  };
}

cli::ManSection files() {
  return {
      "FILES",
      {
          item("~/.morvactl/.digestauth",
               "The access key and the secret key, encrypted, written by login with mode\n"
               "0600 and removed by logout; in LOCALAPPDATA/morvactl/conf/.digestauth (or\n"
               "under APPDATA) when that variable is set."),
          item("zarn.yaml",
               "The release description file in a project folder: a commented default is\n"
               "written by release --mkconfig <folder>, and release --config <folder> creates\n"
               "the release it describes."),
      },
  };
}

cli::ManSection exitStatus() {
  return {
      "EXIT STATUS",
      {
          item("0",
               "Success; also a command missing an argument, which prints what is\n"
               "missing and its help."),
          item("1", "Failure: one error line, led by the date and time, on standard error."),
          item("2", "The controller's address could not be read."),
      },
  };
}

cli::ManSection example() {
  return {
      "EXAMPLES",
      {
          para("A session: log in, register a vexa, write and build a release, deploy it to\n"
               "two instances and look at what runs."),
          literal("$ morvactl login -u <access key> -p <secret key>\n"
                  "$ morvactl register demo -m public -d \"A first vexa\"\n"
                  "$ morvactl release --mkconfig app     # then edit app/zarn.yaml\n"
                  "$ morvactl release --config app\n"
                  "$ morvactl region\n"
                  "$ morvactl deploy demo v1 --region z0 --expect 2\n"
                  "$ morvactl deploy demo --all\n"
                  "$ morvactl instance demo --all\n"
                  "$ morvactl log demo v1 --region z0 --keyword ERROR\n"
                  "$ morvactl logout"),
      },
  };
}

}  // namespace

std::string manualPage(cli::Command& root, const std::string& date) {
  root.Prepare();
  std::vector<cli::ManSection> sections = {
      {"SHELL COMPLETION", cli::HelpBlocks(root.FindChild("completion")->longHelp)},
      moreFlags(),
      environment(),
      notes(),
      files(),
      exitStatus(),
      example(),
  };
  return cli::ManPage(root, {
                                .name = "morvactl",
                                .section = "1",
                                .date = date,
                                .source = "morvactl " + std::string(VERSION),
                                .manual = "User Commands",
                                .summary = root.shortHelp,
                                .sections = std::move(sections),
                            });
}

Error writeShippedFiles(const std::string& folder, const std::string& date) {
  // One word: the invocation name is the fixed one.
  std::unique_ptr<cli::Command> root = rootCmd([](const std::shared_ptr<const RootOptions>& opts) {
    return processFactory(opts, processInvocation({"morvactl"}));
  });
  if (Error err = platform::WriteFile(folder + "/morvactl.1", manualPage(*root, date), 0644)) {
    return err;
  }
  struct script {
    const char* shell;
    const char* file;
  };
  for (script s : {script{"bash", "morvactl.bash"}, script{"zsh", "_morvactl"},
                   script{"fish", "morvactl.fish"}}) {
    Result<std::string> text = completionScript(*root, s.shell);
    if (text.err) return text.err;
    if (Error err = platform::WriteFile(folder + "/" + s.file, *text, 0644)) return err;
  }
  return {};
}

int ShippedFilesMain(int argc, char** argv) {
  if (argc != 3) {
    platform::StampedLog("usage: " + std::string(argv[0]) + " <folder> <date>");
    return 2;
  }
  if (Error err = writeShippedFiles(argv[1], argv[2])) {
    platform::StampedLog(err.Text());
    return 1;
  }
  return 0;
}

}  // namespace morva::commands
