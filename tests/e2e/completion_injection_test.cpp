// Names the controller lists reach the command line by TAB. Whatever they
// hold, in real bash, zsh and fish on a pseudo-terminal, TAB and Enter
// then run the one command typed, never one a name spells out: a name is
// either left out (by the value command) or inserted as one quoted
// argument (by the script).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "misbehaving_server.h"
#include "process.h"
#include "sandbox.h"
#include "support/pty_session.h"

namespace morva::e2e {
namespace {

namespace fs = std::filesystem;

const char kBinary[] = MORVA_E2E_BINARY;

// Each would make the file "pwned" in the working folder, or run or
// expand something, if a shell read it as code. The last few are for one
// shell each: fish's "(...)", zsh's "=name", bash's "!!" and comments.
const std::vector<std::string> kHostileNames = {
    "$(touch${IFS}pwned)",
    "`touch${IFS}pwned`",
    "a;touch${IFS}pwned",
    "r>pwned",
    "a|touch${IFS}pwned",
    "a&&touch pwned",
    "b c;touch pwned",
    "it's",
    "\"q\"",
    R"(a\b)",
    "*",
    "~",
    "{x,y}",
    "$HOME",
    "(touch pwned)",
    "=true",
    "!!",
    "#c",
};

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An interactive shell on a pseudo-terminal with the completion script
// loaded, as a user's start-up file would load it.
class LiveShell {
 public:
  bool Start(const std::string& shell, const Sandbox& box, const std::vector<std::string>& env,
             const std::string& script) {
    std::string load = "cd " + box.work.string() + " && source " + script;
    bool started = false;
    std::string setup;
    if (shell == "bash") {
      started = session_.Start("/bin/bash", {"bash", "--norc", "--noprofile", "-i"}, env, 200);
      setup = "PS1='sp> '; " + load + " && echo loaded-$((6*7))";
    } else if (shell == "zsh") {
      started = session_.Start("/usr/bin/zsh", {"zsh", "-f", "-i"}, env, 200);
      setup =
          "PS1='sp> '; unsetopt prompt_cr prompt_sp; autoload -Uz compinit && compinit -u -D && " +
          load + " && echo loaded-$((6*7))";
    } else {
      started = session_.Start("/usr/bin/fish", {"fish", "--no-config", "-i"}, env, 200);
      setup =
          "function fish_prompt; printf 'sp> '; end; " + load + " && echo loaded-(math 6 '*' 7)";
    }
    if (!started) return false;
    session_.Type(setup + "\r");
    if (!session_.WaitFor("loaded-42\r\n", 20000)) return false;
    return session_.WaitFor("sp> ", 10000, session_.screen().find("loaded-42\r\n"));
  }

  // Types line, TAB and Enter, then a command that says it ran: true once
  // it has and the prompt is back.
  bool TabEnter(const std::string& line) {
    std::string marker = "done-" + std::to_string(++runs_) + "\r\n";
    size_t from = session_.screen().size();
    // The quotes keep the command's echo apart from what it prints.
    session_.Type(line + "\t\r" + "echo done-''" + std::to_string(runs_) + "\r");
    if (!session_.WaitFor(marker, 20000, from)) return false;
    return session_.WaitFor("sp> ", 10000, session_.screen().find(marker, from));
  }

  std::string Screen() const { return session_.screen(); }

 private:
  testing::PtySession session_;
  int runs_ = 0;
};

class CompletionInjection : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ProcessSpec spec{.program = kBinary,
                     .argv = {"morvactl", "completion", GetParam()},
                     .env = BaseEnvironment(box_.home.string()),
                     .dir = box_.work.string(),
                     .stdinText = ""};
    ProcessResult made = RunProcess(spec);
    ASSERT_EQ(made.status, 0) << made.err;
    script_ = (box_.root / ("completion." + GetParam())).string();
    std::ofstream(script_) << made.out;
  }

  // The environment of the shell: programs looked for in bin first.
  std::vector<std::string> environment(const fs::path& bin) const {
    std::vector<std::string> env = BaseEnvironment(box_.home.string());
    for (std::string& e : env) {
      if (e.starts_with("PATH=")) e = "PATH=" + bin.string() + ":" + e.substr(5);
    }
    return env;
  }

  // The files in the working folder: none, unless a name ran as code.
  std::vector<std::string> filesMade() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box_.work)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  Sandbox box_;
  std::string script_;
};

// The script's own quoting: a stand-in for morvactl lists each name as it
// is, and records the arguments it is then run with.
TEST_P(CompletionInjection, TheScriptInsertsEachNameAsOneArgument) {
  fs::path bin = box_.root / "bin";
  fs::create_directories(bin);
  fs::path name = box_.root / "name", ran = box_.root / "ran";
  {
    std::ofstream standIn(bin / "morvactl");
    standIn << "#!/bin/sh\n"
            << R"(if [ "$1" = __complete ]; then cat ')" << name.string() << "'; exit 0; fi\n"
            << R"(printf '%s\n' "$@" > ')" << ran.string() << "'\n";
  }
  fs::permissions(bin / "morvactl", fs::perms::owner_all);
  LiveShell shell;
  ASSERT_TRUE(shell.Start(GetParam(), box_, environment(bin), script_)) << shell.Screen();
  for (const std::string& hostile : kHostileNames) {
    SCOPED_TRACE(hostile);
    std::ofstream(name) << hostile << "\n";
    fs::remove(ran);
    ASSERT_TRUE(shell.TabEnter("morvactl deploy ")) << shell.Screen();
    // fish inserts a leading "~" unescaped, so its script offers no such word.
    bool leftOut = GetParam() == "fish" && hostile.starts_with("~");
    EXPECT_EQ(slurp(ran), "deploy\n" + (leftOut ? "" : hostile + "\n"));
    EXPECT_EQ(filesMade(), std::vector<std::string>{});
  }
}

// The value command's filter: against a controller that lists them, the
// real program offers none of the names, and the one plain name among
// them is the one completed and sent.
TEST_P(CompletionInjection, TheProgramOffersNoneOfTheNames) {
  std::string listing = "[";
  for (const std::string& hostile : kHostileNames) {
    std::string quoted;
    for (char c : hostile)
      quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    listing += R"({"name":")" + quoted + R"("},)";
  }
  listing += R"({"name":"shop"}])";
  MisbehavingServer server;
  ASSERT_FALSE(server.Start([&](const std::string&) {
    ScriptedAnswer a;
    a.bytes =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(listing.size()) + "\r\n\r\n" + listing;
    return a;
  }));
  fs::path hosts = box_.root / "hosts.json";
  std::ofstream(hosts) << R"({"zarn-controller": ")" << server.BaseUrl() << "\"}\n";
  std::vector<std::string> env = environment(fs::path(kBinary).parent_path());
  env.insert(env.end(), {"MORVACTL_ACCESS_KEY=AK", "MORVACTL_SECRET_KEY=SK"});

  LiveShell shell;
  ASSERT_TRUE(shell.Start(GetParam(), box_, env, script_)) << shell.Screen();
  ASSERT_TRUE(shell.TabEnter("morvactl --hosts_config " + hosts.string() + " release "))
      << shell.Screen();
  server.Stop();
  EXPECT_EQ(server.Received(),
            (std::vector<std::string>{"GET /v1/vexas", "GET /v1/vexas/shop/info/brief"}));
  EXPECT_EQ(filesMade(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionInjection, ::testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace morva::e2e
