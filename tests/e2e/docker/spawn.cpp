#include "e2e/docker/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morva::e2e {

Spawned::Spawned(const std::string& program, const std::vector<std::string>& argv,
                 const std::vector<std::string>& env) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return;
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1], devnull}) close(fd);
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

Spawned::~Spawned() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {outFd_, errFd_}) {
    if (fd >= 0) close(fd);
  }
}

bool Spawned::pump(std::chrono::milliseconds wait) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  if (poll(fds, 2, static_cast<int>(wait.count())) <= 0) return true;
  char buf[8192];
  int* fd[2] = {&outFd_, &errFd_};
  std::string* sink[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (*fd[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(*fd[i], buf, sizeof buf);
    if (n > 0) {
      sink[i]->append(buf, n);
    } else {
      close(*fd[i]);
      *fd[i] = -1;
    }
  }
  return outFd_ >= 0 || errFd_ >= 0;
}

bool Spawned::WaitForStdout(const std::string& text, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (out_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end || !pump(std::chrono::milliseconds(20))) {
      return out_.find(text) != std::string::npos;
    }
  }
  return true;
}

void Spawned::Signal(int signo) {
  if (pid_ > 0) kill(pid_, signo);
}

int Spawned::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  auto end = std::chrono::steady_clock::now() + timeout;
  while (pump(std::chrono::milliseconds(20))) {
    if (std::chrono::steady_clock::now() >= end) return -1;
  }
  int status = 0;
  rusage usage{};
  wait4(pid_, &status, 0, &usage);
  peakKiB_ = usage.ru_maxrss;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace morva::e2e
