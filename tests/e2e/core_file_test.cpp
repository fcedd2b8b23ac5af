// No core file holds the keys: once they are decrypted, a signal that
// would dump core ends the program without one.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "support/loopback_server.h"
#include "tool_run.h"

namespace morva::e2e {
namespace {

// A controller that takes connections and never answers. The first one
// means the command has its keys in memory: it is signing and sending.
class SilentController {
 public:
  explicit SilentController(std::function<void()> onFirst)
      : server_([this, onFirst = std::move(onFirst)](testing::LoopbackServer::Conn& c) {
          if (!told_.exchange(true)) onFirst();
          c.Hold();
        }) {}
  int port() const { return server_.port(); }

 private:
  std::atomic<bool> told_{false};
  testing::LoopbackServer server_;
};

// Whether a process of these settings, in dir, leaves a core file.
bool systemWritesCores(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
    if (chdir(dir.c_str()) != 0) _exit(1);
    signal(SIGQUIT, SIG_DFL);
    raise(SIGQUIT);
    _exit(1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WCOREDUMP(status);
}

TEST(CoreFileTest, NoCoreFileOnceTheKeysAreDecrypted) {
  Sandbox box;
  if (!systemWritesCores(box.root.string())) GTEST_SKIP() << "this system writes no core files";

  // Keys stored by a login whose check cannot reach a controller (which
  // fails the login, yet keeps the keys).
  std::ofstream(box.work / "dead.json") << R"({"zarn-controller": "http://127.0.0.1:1"})";
  ProcessResult login =
      RunProcess(ToolRun(box, {"--hosts_config", "dead.json", "login", "AK", "SK"}));
  ASSERT_EQ(login.status, 1) << login.err;
  ASSERT_TRUE(std::filesystem::exists(box.home / ".morvactl" / ".digestauth")) << login.err;

  std::atomic<pid_t> running{0};
  SilentController silent([&running] {
    while (running.load() == 0) std::this_thread::yield();
    kill(running.load(), SIGQUIT);
  });
  std::ofstream(box.work / "silent.json")
      << R"({"zarn-controller": "http://127.0.0.1:)" << silent.port() << R"("})";
  ProcessSpec list = ToolRun(box, {"--hosts_config", "silent.json", "list"});
  list.coreFiles = true;
  list.timeoutSeconds = 30;
  list.started = [&running](pid_t pid) { running = pid; };
  ProcessResult r = RunProcess(list);
  ASSERT_EQ(r.failure, "");
  EXPECT_EQ(r.status, 128 + SIGQUIT);
  EXPECT_FALSE(r.coreDumped);
}

}  // namespace
}  // namespace morva::e2e
