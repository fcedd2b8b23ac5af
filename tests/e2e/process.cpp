#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace morva::e2e {
namespace {

std::vector<char*> cStrings(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

[[noreturn]] void execChild(const ProcessSpec& spec, int in, int out, int err) {
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  if (spec.stdoutClosed) close(STDOUT_FILENO);
  signal(SIGPIPE, spec.ignoreSigpipe ? SIG_IGN : SIG_DFL);
  if (spec.fileSizeLimit > 0) {
    rlimit limit{static_cast<rlim_t>(spec.fileSizeLimit), static_cast<rlim_t>(spec.fileSizeLimit)};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  rlimit core{};
  if (spec.coreFiles && getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
  }
  if (!spec.dir.empty() && chdir(spec.dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv = cStrings(spec.argv);
  std::vector<char*> env = cStrings(spec.env);
  execve(spec.program.c_str(), argv.data(), env.data());
  _exit(127);
}

// The resident set of a running process, 0 when it cannot be read.
long residentKiB(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Feeds standard input and drains both outputs until the child closes them.
void pump(const ProcessSpec& spec, pid_t pid, int in, int out, int err, ProcessResult& r) {
  size_t written = 0;
  if (spec.stdinText.empty()) close(in), in = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(spec.timeoutSeconds);
  while (out >= 0 || err >= 0) {
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      r.failure = "timed out";
      break;
    }
    // Stopped early, a process that grows without bound cannot starve the
    // machine; sampled often, it cannot grow far past the limit in between.
    if (spec.memoryLimitKiB > 0 && residentKiB(pid) > spec.memoryLimitKiB) {
      kill(pid, SIGKILL);
      r.failure = "resident set past " + std::to_string(spec.memoryLimitKiB) + " KiB";
      break;
    }
    if (poll(fds, 3, spec.memoryLimitKiB > 0 ? 10 : 200) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        (i == 0 ? out : err) = -1;
      }
    }
    if (in >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in, spec.stdinText.data() + written, spec.stdinText.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == spec.stdinText.size()) close(in), in = -1;
    }
  }
  for (int fd : {in, out, err}) {
    if (fd >= 0) close(fd);
  }
}

}  // namespace

ProcessResult RunProcess(const ProcessSpec& spec) {
  ProcessResult r;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    r.failure = std::string("pipe: ") + std::strerror(errno);
    return r;
  }
  if (!spec.stdoutFile.empty()) {
    int file = open(spec.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
      r.failure = spec.stdoutFile + ": " + std::strerror(errno);
      return r;
    }
    close(out[1]);
    out[1] = file;
  }
  if (!spec.stdoutFile.empty() || spec.stdoutReaderGone || spec.stdoutClosed) {
    close(out[0]), out[0] = -1;
  }
  pid_t pid = fork();
  if (pid < 0) {
    r.failure = std::string("fork: ") + std::strerror(errno);
    return r;
  }
  if (pid == 0) execChild(spec, in[0], out[1], err[1]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that exits early must not kill the harness with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  if (spec.started) spec.started(pid);
  pump(spec, pid, in[1], out[0], err[0], r);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    r.failure = std::string("wait4: ") + std::strerror(errno);
    return r;
  }
  r.peakKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    r.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.status = 128 + WTERMSIG(status);
    r.coreDumped = WCOREDUMP(status);
  }
  return r;
}

}  // namespace morva::e2e
