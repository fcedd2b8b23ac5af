// zarn-local: a local zarn controller. `zarn-local` alone serves on
// 127.0.0.1:3214 with a demo key pair; see --help for the flags.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "apps/router.h"
#include "server.h"
#include "setup.h"

using namespace morva;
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

// The app router listens where `*.localhost` leads a browser.
constexpr const char* kAppsAddress = "127.0.0.1";

// The ports of a vexa's running instances, for the app router, as the
// supervisor last saw them. The records runtime runs no instance: no vexa
// has one there.
apps::PortsOf RunningPortsOf(Service& svc) {
  const Supervisor* supervisor = svc.supervisor.get();
  if (!supervisor) return [](const std::string&) { return std::vector<uint16_t>{}; };
  return [supervisor](const std::string& vexa) { return supervisor->RunningPorts(vexa); };
}

// The app router --apps-port asks for, bound; none without the flag.
Result<std::unique_ptr<apps::AppRouter>> BindAppRouter(const Options& opts, Service& svc,
                                                       int& port) {
  if (opts.appsPort < 0) return std::unique_ptr<apps::AppRouter>();
  auto router = std::make_unique<apps::AppRouter>(apps::AppRouterOptions{}, RunningPortsOf(svc));
  auto bound = router->Bind(kAppsAddress, opts.appsPort);
  if (bound.err) {
    return NewError(std::string("--apps-port: cannot listen on ") + kAppsAddress + ":" +
                    std::to_string(opts.appsPort) + ": " + bound.err.Text());
  }
  port = bound.value;
  return router;
}

void PrintBanner(const Options& opts, const Service& svc, int port, bool loopbackOnly,
                 int appsPort) {
  // An IPv6 address is bracketed in a URL: http://[::1]:3214.
  bool six = opts.address.find(':') != std::string::npos;
  std::printf("zarn-local listening on http://%s%s%s:%d\n", six ? "[" : "", opts.address.c_str(),
              six ? "]" : "", port);
  if (appsPort > 0) std::printf("apps on http://%s:%d\n", kAppsAddress, appsPort);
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
  // Large blocks (bodies, answers, journal lines) are mapped and given
  // back when freed. By default the threshold grows with the blocks freed,
  // and each worker's heap would then keep the peak of the bodies it
  // handled: memory would grow with the workers past the bodies' budget.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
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
  int appsPort = 0;
  auto router = BindAppRouter(opts.value, *svc.value, appsPort);
  if (router.err) {
    std::cerr << "zarn-local: " << router.err.Text() << "\n";
    return 1;
  }
  // Before the server and the router start their threads, so that they
  // inherit the mask.
  std::thread stopper = StopOnSignal(server);
  PrintBanner(opts.value, *svc.value, port.value, server.loopbackOnly(), appsPort);
  Supervisor* supervisor = svc.value->supervisor.get();
  if (supervisor) supervisor->Start();
  if (router.value) router.value->Start();
  server.Run();
  // Nothing asks the runtime any more once the server and the router are done.
  if (router.value) router.value->Stop();
  if (supervisor) supervisor->Stop(opts.value.stopInstances);
  // The stopping thread uses the server: it must be done before the server
  // goes. A signal wakes it when none came (it is blocked for the thread,
  // so it only ends the wait); when one came it is finishing already.
  // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): blocked there, it only wakes the wait
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}
