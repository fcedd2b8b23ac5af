// Stands in for the Linux binary in the end-to-end harness and runs
// morvactl.exe under Wine instead, as a Windows user would start it:
// invoked as "morvactl" it runs the program under that bare name (typed at
// the prompt), invoked by its own path it runs the program by its full
// Windows path (C:\Program Files\morvactl\morvactl.exe).
//
// Cases look at the Windows side of the files with "@attrib PATH": the
// shim then prints what Windows' attrib says of PATH (the attribute
// letters, then the path), so that a case can show that a folder is hidden.
//
// Wine fills LOCALAPPDATA, APPDATA, HOMEDRIVE and HOMEPATH from its prefix
// and drops HOME; the shim hands the harness's values on instead (empty
// where the harness set none), so that every case keeps its own HOME.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "wine_dialect.h"

namespace {

using morva::e2e::wine::DosPath;
using morva::e2e::wine::kInstalled;

const char kWine[] = MORVA_WINE;
const char kWineServer[] = MORVA_WINESERVER;
const char kPrefix[] = MORVA_WINEPREFIX;
const char kExe[] = MORVA_WINDOWS_EXE;
const char kLauncher[] = MORVA_WINDOWS_LAUNCHER;

// The program as installed, a link to the build's morvactl.exe.
void install() {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(kPrefix) / "drive_c" / "Program Files" / "morvactl";
  fs::path link = dir / "morvactl.exe";
  std::error_code ec;
  if (fs::is_symlink(link, ec)) return;
  fs::create_directories(dir, ec);
  fs::create_symlink(kExe, link, ec);
}

// Runs a Wine tool with standard input and output on /dev/null and waits
// for it; its exit status.
int quietly(std::vector<std::string> args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    std::vector<char*> cargs;
    cargs.reserve(args.size() + 1);
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The Wine server and the services it starts outlive the program and keep
// the standard output they were started with, so the harness would wait
// for them to end. Where no server runs yet (the tests' fixture starts one
// for a whole run), they are started here first, away from the harness's
// pipes, and kept for a minute after the last program ends. A running
// server makes wineserver exit with status 2.
void startWine() {
  if (quietly({kWineServer, "-p60"}) == 0) quietly({kWine, "wineboot"});
}

// Wine reports trouble of its own between client and server on standard
// error ("wine client error:..."), now and then as a program ends; those
// lines are not the program's and are dropped.
int runFiltered(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return 127;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> cargs;
    cargs.reserve(args.size() + 1);
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  close(fds[1]);
  std::string err;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0)
      err.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(fds[0]);
  std::string kept;
  for (size_t start = 0; start < err.size();) {
    size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(start, end - start);
    if (line.rfind("wine client error:", 0) != 0) kept += line;
    start = end;
  }
  for (size_t off = 0; off < kept.size();) {
    ssize_t n = write(2, kept.data() + off, kept.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// attrib's lines end in "\r\n"; the cases hold Linux text.
int attrib(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return 127;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::string dos = path[0] == '/' ? DosPath(path) : path;
    execl(kWine, kWine, "attrib", dos.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0)
      out.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(fds[0]);
  std::string text;
  for (char c : out) {
    if (c != '\r') text.push_back(c);
  }
  if (!text.empty()) [[maybe_unused]]
    ssize_t n = write(1, text.data(), text.size());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void handOn(const char* name) {
  const char* value = std::getenv(name);
  setenv(("MORVA_WINENV_" + std::string(name)).c_str(), value ? value : "", 1);
}

}  // namespace

int main(int argc, char** argv) {
  bool byName = std::string(argv[0]) == "morvactl";
  install();
  for (const char* name : {"HOME", "LOCALAPPDATA", "APPDATA", "HOMEDRIVE", "HOMEPATH"}) {
    handOn(name);
  }
  // Wine reads the command line in the charset of the Unix locale's
  // LC_CTYPE; the cases' arguments are UTF-8, as what a Windows console
  // hands on is Unicode. The language stays the caller's: Windows names
  // its time zones in it.
  if (const char* all = std::getenv("LC_ALL")) {
    if (!std::getenv("LC_MESSAGES")) setenv("LC_MESSAGES", all, 1);
    unsetenv("LC_ALL");
  }
  setenv("LC_CTYPE", "C.UTF-8", 1);
  setenv("WINEPREFIX", kPrefix, 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d;mscoree=;mshtml=", 1);
  startWine();

  if (argc == 3 && std::string(argv[1]) == "@attrib") return attrib(argv[2]);
  std::vector<std::string> args = {kWine, DosPath(kLauncher), byName ? "morvactl" : kInstalled,
                                   kInstalled};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return runFiltered(args);
}
