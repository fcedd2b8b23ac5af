// Completion in real shells: bash, zsh and fish load the scripts that
// `morvactl completion <shell>` prints and complete command lines with
// them, with names from a zarn-local of the test's own. bash runs its
// completion function as its line editor calls it, fish its own
// `complete -C`, and zsh completes on a pseudo-terminal as a user's TAB.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "process.h"
#include "sandbox.h"
#include "support/local_controller.h"
#include "support/loopback_server.h"
#include "support/pty_session.h"

namespace morva::e2e {
namespace {

namespace fs = std::filesystem;
using testing::kAlice;
using testing::LocalController;
using Clock = std::chrono::steady_clock;
using Words = std::set<std::string>;

const char kBinary[] = MORVA_E2E_BINARY;

struct Completed {
  Words candidates;
  std::string err;  // what the shell wrote on standard error
  double seconds = 0;
};

// The environment of the shells: the program found as "morvactl".
std::vector<std::string> shellEnvironment(const Sandbox& box) {
  std::vector<std::string> env = BaseEnvironment(box.home.string());
  for (std::string& e : env) {
    if (e.starts_with("PATH=")) {
      e = "PATH=" + fs::path(kBinary).parent_path().string() + ":" + e.substr(5);
    }
  }
  return env;
}

Words lines(const std::string& text, bool untilTab = false) {
  Words out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (untilTab) line = line.substr(0, line.find('\t'));
    if (!line.empty()) out.insert(line);
  }
  return out;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class Shell {
 public:
  virtual ~Shell() = default;
  // Loads the script once; false with the reason in failure().
  virtual bool Load(const Sandbox& box, const std::string& script) = 0;
  // What TAB at the end of line offers.
  virtual Completed Complete(const std::string& line) = 0;
  const std::string& failure() const { return failure_; }

 protected:
  std::string failure_;
};

// A shell run once per line, with the script loaded first.
class BatchShell : public Shell {
 public:
  bool Load(const Sandbox& box, const std::string& script) override {
    box_ = &box;
    script_ = script;
    ProcessResult r = run(":");
    failure_ = r.status == 0 && r.err.empty() ? "" : r.failure + r.err;
    return failure_.empty();
  }
  Completed Complete(const std::string& line) override {
    auto start = Clock::now();
    ProcessResult r = run(line);
    return {lines(r.out, describes()), r.failure + r.err, secondsSince(start)};
  }

 protected:
  // The program's own code with the script file and the line as arguments;
  // ":" for a line only loads the script.
  virtual ProcessSpec spec(const std::string& line) const = 0;
  // Whether a description follows each word after a tab.
  virtual bool describes() const = 0;
  ProcessResult run(const std::string& line) const {
    ProcessSpec s = spec(line);
    s.env = shellEnvironment(*box_);
    s.dir = box_->work.string();
    s.timeoutSeconds = 30;
    return RunProcess(s);
  }

  const Sandbox* box_ = nullptr;
  std::string script_;
};

class Bash : public BatchShell {
 private:
  bool describes() const override { return false; }
  // Sets up the line as bash's editor does and calls the function that
  // `complete -p` names for the program.
  ProcessSpec spec(const std::string& line) const override {
    const char* code = R"(
source "$1" || exit 3
[[ $2 == : ]] && exit 0
COMP_LINE=$2 COMP_POINT=${#2}
read -ra COMP_WORDS <<<"$2"
[[ $2 == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
spec=$(complete -p morvactl) || exit 4
fn=${spec#*-F }
fn=${fn%% *}
"$fn" morvactl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";
    ProcessSpec s;
    s.program = "/bin/bash";
    s.argv = {"bash", "--norc", "--noprofile", "-c", code, "bash", script_, line};
    return s;
  }
};

class Fish : public BatchShell {
 private:
  bool describes() const override { return true; }
  ProcessSpec spec(const std::string& line) const override {
    const char* code = "source $argv[1]; or exit 3; test $argv[2] = :; or complete -C $argv[2]";
    ProcessSpec s;
    s.program = "/usr/bin/fish";
    s.argv = {"fish", "--no-config", "-c", code, script_, line};
    return s;
  }
};

// An interactive zsh on a pseudo-terminal, the completion system started
// as a user's .zshrc would.
class Zsh : public Shell {
 public:
  bool Load(const Sandbox& box, const std::string& script) override {
    if (!session_.Start("/usr/bin/zsh", {"zsh", "-f", "-i"}, shellEnvironment(box), 200)) {
      failure_ = "zsh does not start";
      return false;
    }
    // A plain prompt drawn without first clearing a line, and a list shown
    // by the TAB that also inserts what the choices begin with.
    session_.Type(std::string(kPromptSetting) + "; cd " + box.work.string() +
                  " && autoload -Uz compinit && compinit -u -D && source " + script +
                  " && echo loaded-$((6*7))\r");
    if (!session_.WaitFor("loaded-42\r\n") ||
        !waitForPrompt(session_.screen().find("loaded-42\r\n"))) {
      failure_ = "the script does not load: " + session_.screen();
    }
    return failure_.empty();
  }

  // TAB, then a command that clears the line and says it ran: what the
  // terminal showed in between is the completion.
  Completed Complete(const std::string& line) override {
    std::string marker = "done-" + std::to_string(++runs_) + "\r\n";
    size_t from = session_.screen().size();
    auto start = Clock::now();
    // Quotes keep the command's own echo apart from what it prints.
    session_.Type(line + "\t\x15" + "echo done-''" + std::to_string(runs_) + "\r");
    Completed c;
    if (!session_.WaitFor(marker, 20000, from) ||
        !waitForPrompt(session_.screen().find(marker, from))) {
      c.err = "no prompt after TAB: " + session_.screen().substr(from);
      return c;
    }
    c.seconds = secondsSince(start);
    std::string shown = session_.screen().substr(from);
    shown = std::regex_replace(shown, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|\x07"), "");
    c.candidates = parse(shown, line);
    return c;
  }

 private:
  static constexpr const char* kPromptSetting =
      "PS1='zp> '; unsetopt prompt_cr prompt_sp list_ambiguous";

  bool waitForPrompt(size_t from) { return session_.WaitFor("zp> ", 10000, from); }

  // A listing comes on the rows below the command line, up to the prompt
  // drawn again; a single choice is put into the line.
  static Words parse(const std::string& shown, const std::string& line) {
    std::string before = shown.substr(0, shown.find("echo done-''"));
    size_t down = before.find('\n');
    Words out;
    if (down != std::string::npos) {
      std::istringstream listing(before.substr(down + 1));
      for (std::string row; std::getline(listing, row) && !row.starts_with("zp> ");) {
        // "name  -- description": only the names count.
        std::istringstream names(row.substr(0, row.find(" -- ")));
        for (std::string w; names >> w;) out.insert(w);
      }
      return out;
    }
    size_t at = before.rfind(line);
    if (at == std::string::npos) return out;
    std::string added = before.substr(at + line.size());
    added = added.substr(0, added.find_first_of(" \r"));
    if (!added.empty()) out.insert(line.substr(line.rfind(' ') + 1) + added);
    return out;
  }

  testing::PtySession session_;
  int runs_ = 0;
};

std::string runTool(const Sandbox& box, std::vector<std::string> args) {
  ProcessSpec spec{.program = kBinary,
                   .argv = {"morvactl"},
                   .env = BaseEnvironment(box.home.string()),
                   .dir = box.work.string(),
                   .stdinText = ""};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  ProcessResult r = RunProcess(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

class ShellCompletion : public ::testing::TestWithParam<std::string> {
 protected:
  // One controller for every shell: logged in as kAlice, with two vexas,
  // two releases of one of them, and a stored image.
  static void SetUpTestSuite() {
    box_ = new Sandbox;
    zarn_ = new LocalController;
    ASSERT_FALSE(zarn_->Start().err) << zarn_->Stderr();
    hosts_ = zarn_->HostsConfigFile();
    runTool(*box_,
            {"--hosts_config", hosts_, "login", "-u", kAlice.accessKey, "-p", kAlice.secretKey});
    for (const char* vexa : {"demo", "shop"})
      runTool(*box_, {"--hosts_config", hosts_, "register", vexa});
    for (const char* version : {"v1", "v2"}) {
      auto made = zarn_->As(
          kAlice, "POST", "/v1/vexas/demo/releases",
          std::string(R"({"verstr":")") + version + R"(","image":"demo-app:1.0","flavor":"C1M1"})");
      ASSERT_FALSE(made.err);
      ASSERT_EQ(made->status, 200) << made->body;
    }
    ASSERT_FALSE(zarn_->AddImage(kAlice, "web", "1.0"));
    fs::create_directories(box_->work / "app");
    std::ofstream(box_->work / "notes.txt") << "not a folder\n";
  }
  static void TearDownTestSuite() {
    delete zarn_;
    delete box_;
  }

  void SetUp() override {
    std::string name = GetParam();
    if (name == "bash") shell_ = std::make_unique<Bash>();
    if (name == "zsh") shell_ = std::make_unique<Zsh>();
    if (name == "fish") shell_ = std::make_unique<Fish>();
    std::string script = (box_->root / ("completion." + name)).string();
    std::ofstream(script) << runTool(*box_, {"completion", name});
    ASSERT_TRUE(shell_->Load(*box_, script)) << shell_->failure();
  }

  // line with ${HOSTS} standing for the option that picks the controller.
  static std::string expand(std::string line) {
    std::string key = "${HOSTS}";
    size_t at = line.find(key);
    if (at != std::string::npos) line.replace(at, key.size(), "--hosts_config " + hosts_);
    return line;
  }

  static Sandbox* box_;
  static LocalController* zarn_;
  static std::string hosts_;
  std::unique_ptr<Shell> shell_;
};

Sandbox* ShellCompletion::box_ = nullptr;
LocalController* ShellCompletion::zarn_ = nullptr;
std::string ShellCompletion::hosts_;

TEST_P(ShellCompletion, OffersCommandsFlagsAndNames) {
  struct Case {
    std::string line;
    Words want;
  } cases[] = {
      {"morvactl de", {"deploy"}},
      {"morvactl un", {"unapply", "unregister"}},
      // Hidden commands run, yet are not offered.
      {"morvactl comp", {}},
      {"morvactl completion ", {"bash", "fish", "powershell", "zsh"}},
      // Nor are hidden flags.
      {"morvactl --", {"--help", "--version"}},
      {"morvactl ${HOSTS} deploy ", {"demo", "shop"}},
      {"morvactl ${HOSTS} deploy demo ", {"v1", "v2"}},
      {"morvactl ${HOSTS} deploy demo v1 --region ", {"z0", "z1", "z2"}},
      {"morvactl ${HOSTS} instance -r z0 demo --release ", {"v1", "v2"}},
      {"morvactl ${HOSTS} log demo v1 --show ", {"bunyan", "detail", "json", "simple"}},
      {"morvactl log demo v1 --sh", {"--show"}},
      // The hidden flags for following a deploy and for scripts are offered.
      {"morvactl log demo v1 --fo", {"--follow"}},
      {"morvactl deploy demo v1 -r z0 -e 2 --wa", {"--wait"}},
      {"morvactl instance demo --js", {"--json"}},
      {"morvactl register web --mode pr", {"private", "protected"}},
      {"morvactl release --config ", {"app/"}},
      {"morvactl help unr", {"unregister"}},
      // Past "--" every word is an argument.
      {"morvactl -- de", {}},
  };
  for (const Case& c : cases) {
    Completed got = shell_->Complete(expand(c.line));
    Words want = c.want;
    // bash offers a folder by its name; fish and zsh add the slash.
    if (GetParam() == "bash" && want.count("app/")) want = {"app"};
    EXPECT_EQ(got.candidates, want) << c.line;
    EXPECT_EQ(got.err, "") << c.line;
  }
}

TEST_P(ShellCompletion, StaysQuietAndQuickWithoutAController) {
  // The words the controller knows are offered no more once it is gone.
  LocalController gone;
  ASSERT_FALSE(gone.Start().err);
  std::string hosts = (box_->root / "gone.json").string();
  fs::copy_file(gone.HostsConfigFile(), hosts, fs::copy_options::overwrite_existing);
  ASSERT_FALSE(gone.Stop());
  for (const std::string& line : {"morvactl --hosts_config " + hosts + " deploy ",
                                  "morvactl --hosts_config " + hosts + " log demo v1 --region "}) {
    Completed got = shell_->Complete(line);
    EXPECT_EQ(got.candidates, Words()) << line;
    EXPECT_EQ(got.err, "") << line;
    EXPECT_LT(got.seconds, 5) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellCompletion, ::testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return info.param; });

// Where bash breaks words at ':' and '=' it replaces only what follows the
// break, so the candidates must not repeat what stands before it.
TEST(BashCompletion, CandidatesAfterColonsAndEqualSigns) {
  Sandbox box;
  LocalController zarn;
  ASSERT_FALSE(zarn.Start().err) << zarn.Stderr();
  std::string hosts = zarn.HostsConfigFile();
  runTool(box, {"--hosts_config", hosts, "login", "-u", kAlice.accessKey, "-p", kAlice.secretKey});
  ASSERT_FALSE(zarn.AddImage(kAlice, "web", "1.0"));
  ASSERT_FALSE(zarn.AddImage(kAlice, "web", "2.0"));
  std::string script = (box.root / "completion.bash").string();
  std::ofstream(script) << runTool(box, {"completion", "bash"});
  Bash bash;
  ASSERT_TRUE(bash.Load(box, script)) << bash.failure();
  struct Case {
    std::string line;
    Words want;
  } cases[] = {
      {"morvactl --hosts_config " + hosts + " pull we", {"web:1.0", "web:2.0"}},
      {"morvactl --hosts_config " + hosts + " pull web:", {"1.0", "2.0"}},
      {"morvactl --hosts_config=" + hosts + " pull web:2", {"2.0"}},
      {"morvactl log demo v1 --show=", {"bunyan", "detail", "json", "simple"}},
      {"morvactl log demo v1 --show=js", {"json"}},
  };
  for (const Case& c : cases) EXPECT_EQ(bash.Complete(c.line).candidates, c.want) << c.line;
}

// The value command prints nothing and succeeds whatever stands in its way,
// and waits for a controller no more than about two seconds.
TEST(ValueCommand, PrintsNothingWhenItCannotAsk) {
  Sandbox box;
  int port = 0;
  int silent = testing::ListenOnLoopback(port);
  ASSERT_GE(silent, 0);
  auto hostsFile = [&box](const std::string& name, const std::string& text) {
    std::string path = (box.root / name).string();
    std::ofstream(path) << text;
    return path;
  };
  std::string silentHosts = hostsFile(
      "silent.json", R"({"zarn-controller": "http://127.0.0.1:)" + std::to_string(port) + R"("})");
  std::string brokenHosts = hostsFile("broken.json", "{not json");
  LocalController zarn;
  ASSERT_FALSE(zarn.Start().err) << zarn.Stderr();
  std::string hosts = zarn.HostsConfigFile();

  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool loggedIn;
  } cases[] = {
      {"nobody logged in", {"--hosts_config", hosts, "__complete", "vexas"}, false},
      {"a controller that never answers",
       {"--hosts_config", silentHosts, "__complete", "vexas"},
       true},
      {"a host file that does not decode",
       {"--hosts_config", brokenHosts, "__complete", "regions"},
       true},
      {"a host file that is missing",
       {"--hosts_config", (box.root / "none.json").string(), "__complete", "regions"},
       true},
      {"an unknown source", {"--hosts_config", hosts, "__complete", "flavours"}, true},
      {"versions of no vexa", {"--hosts_config", hosts, "__complete", "versions"}, true},
      {"versions of a vexa that does not exist",
       {"--hosts_config", hosts, "__complete", "versions", "--", "nope"},
       true},
  };
  for (const Case& c : cases) {
    fs::remove_all(box.home);
    fs::create_directories(box.home);
    if (c.loggedIn) {
      runTool(box,
              {"--hosts_config", hosts, "login", "-u", kAlice.accessKey, "-p", kAlice.secretKey});
    }
    ProcessSpec spec{.program = kBinary,
                     .argv = {"morvactl"},
                     .env = BaseEnvironment(box.home.string()),
                     .dir = box.work.string(),
                     .stdinText = "",
                     .timeoutSeconds = 20};
    spec.argv.insert(spec.argv.end(), c.args.begin(), c.args.end());
    auto start = Clock::now();
    ProcessResult r = RunProcess(spec);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_LT(secondsSince(start), 4) << c.what;
  }
  ::close(silent);
}

}  // namespace
}  // namespace morva::e2e
