// zarn-local: a local zarn controller. `zarn-local` alone serves on
// 127.0.0.1:3214 with a demo key pair; see --help for the flags.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "server.h"
#include "setup.h"

using namespace morva::zarnlocal;

namespace {

// Blocks the stop signals in every thread; one thread waits for them and
// stops the server, which lets main save and leave in order. The thread
// waits for one signal only.
std::thread StopOnSignal(ControllerServer& server) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return std::thread([set, &server] {
    int sig = 0;
    sigwait(&set, &sig);
    server.Stop();
  });
}

void PrintBanner(const Options& opts, const Service& svc, int port, bool loopbackOnly) {
  // An IPv6 address is bracketed in a URL: http://[::1]:3214.
  bool six = opts.address.find(':') != std::string::npos;
  std::printf("zarn-local listening on http://%s%s%s:%d\n", six ? "[" : "", opts.address.c_str(),
              six ? "]" : "", port);
  if (opts.keysFile.empty()) {
    std::printf("access key: %s\nsecret key: %s\n", kDemoAccessKey, kDemoSecretKey);
  } else {
    std::printf("accounts: %zu from %s\n", svc.keys.size(), opts.keysFile.c_str());
  }
  if (opts.runtime != "records") std::printf("runtime: %s\n", opts.runtime.c_str());
  std::fflush(stdout);
  if (opts.keysFile.empty() && !loopbackOnly) {
    std::fprintf(stderr,
                 "zarn-local: warning: %s is reached from other machines, and the demo keys are "
                 "public: anyone can sign requests; give --keys\n",
                 opts.address.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto opts = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (opts.err) {
    std::cerr << "zarn-local: " << opts.err.Text() << "; see --help\n";
    return 2;
  }
  if (opts.value.help) {
    std::cout << UsageText();
    return 0;
  }
  if (opts.value.version) {
    std::cout << VersionText() << "\n";
    return 0;
  }
  signal(SIGPIPE, SIG_IGN);
  auto svc = MakeService(opts.value);
  if (svc.err) {
    std::cerr << "zarn-local: " << svc.err.Text() << "\n";
    return 1;
  }
  ControllerServer server(*svc.value);
  auto port = server.Bind();
  if (port.err) {
    std::cerr << "zarn-local: " << port.err.Text() << "\n";
    return 1;
  }
  // Before the server starts its threads, so that they inherit the mask.
  std::thread stopper = StopOnSignal(server);
  PrintBanner(opts.value, *svc.value, port.value, server.loopbackOnly());
  Supervisor* supervisor = svc.value->supervisor.get();
  if (supervisor) supervisor->Start();
  server.Run();
  // Nothing asks the runtime any more once the server is done.
  if (supervisor) supervisor->Stop(opts.value.stopInstances);
  // The stopping thread uses the server: it must be done before the server
  // goes. A signal wakes it when none came (it is blocked for the thread,
  // so it only ends the wait); when one came it is finishing already.
  // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): blocked there, it only wakes the wait
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}
