// Command-line settings of zarn-local.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace morva::zarnlocal {

struct Options {
  std::string address = "127.0.0.1";
  int port = 3214;          // 0 picks a free port
  std::string keysFile;     // JSON object: access key -> secret key
  std::string stateFile;    // kept across runs when set
  std::string catalogFile;  // JSON {"flavors": [...], "regions": [...]}
  std::string registryAddress = "127.0.0.1:5000";
  std::string registryToken = "zarn-local-registry-token";
  // The registry's API ("http://HOST:PORT"), which then says what images
  // there are; empty: images are listed when a push token is issued.
  std::string registryApi;
  std::string journalFile;   // every request received, one JSON line each
  bool debug = false;        // the /debug endpoints
  std::string startTime;     // RFC 3339; a stepping clock instead of the real one
  int utcOffsetMinutes = 0;  // zone of the times in the answers
  int timeDigits = -1;       // fraction digits of those times; -1 for the shortest form
  uint64_t seedLogs = 0;     // generated records for vexa "bench" at start
  size_t maxBodyBytes = 16 << 20;
  size_t bodyMemory = 256 << 20;  // for the bodies being read, all connections together
  // A request's head, and then its body, must arrive within readTimeout;
  // a connection waiting for a request ends after idleTimeout.
  std::chrono::milliseconds readTimeout{10000};
  std::chrono::milliseconds idleTimeout{5000};
  size_t maxConnections = 1024;
  bool quiet = false;  // no access log
  // Where deploys run: "records" keeps them as records only, "docker" runs
  // containers on the daemon at dockerHost, "swarm" services on a swarm.
  std::string runtime = "records";
  std::string dockerHost;      // empty: DOCKER_HOST, else the local socket
  bool stopInstances = false;  // remove the instances at exit rather than leave them
  bool help = false;
  bool version = false;
};

// Flags as "--name value" or "--name=value".
Result<Options> ParseOptions(const std::vector<std::string>& args);
std::string UsageText();
// "zarn-local 1.2.3".
std::string VersionText();

}  // namespace morva::zarnlocal
