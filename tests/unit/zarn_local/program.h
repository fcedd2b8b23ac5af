// zarn-local run as its operator runs it: with flags, optionally under a
// lower limit on open descriptors, its standard output and error kept in
// files, stopped with SIGTERM when the test is done with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/local_controller.h"

namespace morva::zarnlocal {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Program {
 public:
  explicit Program(const std::vector<std::string>& args, rlim_t descriptors = 0)
      : dir_(::testing::TempDir() + "/program." + std::to_string(::getpid()) + "." +
             std::to_string(count_++)) {
    std::filesystem::create_directories(dir_);
    std::vector<std::string> argv = {testing::LocalController::Binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ != 0) return;
    int out = ::open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (descriptors > 0) {
      rlimit lim{descriptors, descriptors};
      ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    std::vector<char*> p(argv.size() + 1, nullptr);
    for (size_t i = 0; i < argv.size(); ++i) p[i] = argv[i].data();
    ::execv(p[0], p.data());
    ::_exit(127);
  }
  ~Program() {
    Stop();
    std::filesystem::remove_all(dir_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Waits until it ends (its exit status) or has printed its banner (-1;
  // its port is known then); -2 when neither comes in 10 seconds.
  int Wait() {
    using namespace std::chrono_literals;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WEXITSTATUS(status);
      }
      std::string out = Out();
      size_t end = out.find('\n');
      if (end != std::string::npos && out.find("key") != std::string::npos) {
        port_ = std::atoi(out.c_str() + out.rfind(':', end) + 1);
        // A warning follows the banner: let it come.
        std::this_thread::sleep_for(100ms);
        return -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -2;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int port() const { return port_; }
  std::string Out() const { return ReadAll(dir_ + "/out"); }
  std::string Err() const { return ReadAll(dir_ + "/err"); }

 private:
  static inline int count_ = 0;
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace morva::zarnlocal
