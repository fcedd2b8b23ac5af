// Starts the real zarn-local program on a free loopback port with a fresh
// state and known keys, and reads back what it received, for end-to-end
// tests of the tool:
//
//   LocalController zarn;
//   ASSERT_FALSE(zarn.Start().err);
//   // run morvactl --hosts_config zarn.HostsConfigFile() ... logged in
//   // with kAlice's keys, then:
//   auto sent = zarn.Journal();  // every /v1 request, in arrival order
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/http_probe.h"

namespace morva::testing {

struct ControllerAccount {
  std::string accessKey;
  std::string secretKey;
};

// Two accounts, so that tests can act on another account's vexas.
inline const ControllerAccount kAlice{"AKALICE0000000000001", "alice-secret-key-0001"};
inline const ControllerAccount kBob{"AKBOB000000000000002", "bob-secret-key-0002"};

struct LocalControllerOptions {
  std::vector<ControllerAccount> accounts = {kAlice, kBob};
  // Start of a clock that steps one second per change, so that times and
  // ids come out the same on every run. Empty for the real clock.
  std::string startTime = "2017-06-01T08:00:00Z";
  std::string utcOffset;    // zone of the answers' times, "+08:00"; empty for Z
  std::string catalogJson;  // {"flavors": [...], "regions": [...]} to replace the default
  std::string stateFile;    // kept across runs when set; else a fresh state
  std::string registry;     // registry address handed out with image tokens
  std::string registryToken;
  std::vector<std::string> extraArgs;
};

// One request as the controller received it.
struct JournalRecord {
  std::string method;
  std::string path;   // as sent, escapes included
  std::string query;  // raw, without "?"
  std::string contentType;
  std::string body;
  std::map<std::string, std::string> headers;  // canonical name -> first value

  std::string Header(const std::string& name) const;
};

class LocalController {
 public:
  LocalController() = default;
  ~LocalController();
  LocalController(const LocalController&) = delete;
  LocalController& operator=(const LocalController&) = delete;

  // Spawns zarn-local in a scratch folder of its own and waits until it
  // listens; returns the port.
  Result<int> Start(const LocalControllerOptions& options = {});
  // Ends the program (SIGTERM, then SIGKILL) and removes the scratch folder.
  // An error tells how the program ended when that was not in order (a
  // crash, a sanitizer report, no stop in time), with its standard error.
  Error Stop();
  bool running() const { return pid_ > 0; }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
  // A host configuration file for `morvactl --hosts_config FILE`.
  std::string HostsConfigFile() const { return dir_ + "/hosts.json"; }
  // The scratch folder, for the test's own files.
  const std::string& dir() const { return dir_; }
  // What the program wrote on standard error so far.
  std::string Stderr() const;

  // The /v1 requests received since Start or the last ClearJournal.
  std::vector<JournalRecord> Journal() const;
  void ClearJournal();
  // The requests received since the last take (or Start), one line each:
  // the method, the target as sent ("/v1/x?a=1"), then, when present, a
  // blank and the content type, and a blank and the body.
  std::string TakeReceived();

  // An API request ("/v1/...") made as an account, without signing.
  Result<HttpAnswer> As(const ControllerAccount& account, const std::string& method,
                        const std::string& target, const std::string& body = "");
  // Adds generated log records to a release in a region (the vexa and the
  // release are made when missing).
  Error SeedLogs(const ControllerAccount& account, const std::string& vexa,
                 const std::string& verstr, const std::string& region, uint64_t count);
  // Lists name:tag among the account's images, as a push would.
  Error AddImage(const ControllerAccount& account, const std::string& name, const std::string& tag);

  // The path of the zarn-local program the fixture runs.
  static std::string Binary();

 private:
  Error Spawn(const std::vector<std::string>& args);
  Error ReadPort();

  pid_t pid_ = -1;
  int port_ = 0;
  int stdoutFd_ = -1;
  std::string dir_;
  size_t journalSkip_ = 0;
};

}  // namespace morva::testing
