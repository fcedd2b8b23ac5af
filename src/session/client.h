// Choosing the controller by the root's flags and assembling a client for
// one command.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "api/client.h"
#include "base/context.h"
#include "base/error.h"
#include "base/output_stream.h"
#include "json/codec.h"
#include "session/api_client.h"
#include "session/invocation.h"
#include "xlog/xlog.h"

namespace morva::commands {

// The root's flags, filled by the parser before any command runs.
struct RootOptions {
  bool local = false;           // hidden: talk to the controller on the loopback address
  std::string hostsConfigFile;  // hidden: take the controller's address from this file
  bool showVersion = false;
};

// A controller endpoint, as the host configuration file writes it.
struct env {
  std::string ZarnController;  // base URL every request begins with
  std::string ZarnHost;        // host and port of the same endpoint; carried, not used
  std::string Indexd;          // a further service address; carried, not used
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("zarn-controller", &env::ZarnController),
                        json::Field("zarn-host", &env::ZarnHost),
                        json::Field("indexd", &env::Indexd));
  }
};

extern const env envLocal;  // the development controller on the loopback address
extern const env envProd;   // the production controller, a setting of the build

using Config = api::Config;

// The endpoint record of a host configuration file's text; the error's
// text is the line to log before stopping.
Result<env> decodeHostsConfig(std::string_view text);
// The endpoint the root flags choose: local first, then the host
// configuration file (a relative path taken from where the command
// started), then production. When the file cannot be read or decoded the
// error's text is the line to log before stopping.
Result<env> chooseVexaEnv(const RootOptions& options, const Invocation& invocation);
// The controller URL, host and third address of chooseVexaEnv for the
// parsed root flags; an unusable host configuration file is its error,
// which ends the process with status 2.
Result<std::tuple<std::string, std::string, std::string>> getVexaEnv(const RootOptions& options,
                                                                     const Invocation& invocation);

// What a command talks to the controller with. Its requests all carry the
// request id of xl.
struct ReqClient {
  xlog::LoggerPtr xl;
  ContextPtr ctx;  // carries xl; done only at the deadline of MORVACTL_TIMEOUT
  std::shared_ptr<apiClient> client;
};

// The shared libraries a controller command needs (libcrypto for the
// credential file and the signature, the HTTP library), loaded before any
// credential is read or saved: a missing one is reported as itself, never
// as a user who is not logged in or a login that succeeded.
Error loadControllerLibraries();

// The deadline that MORVACTL_TIMEOUT (a duration text such as "90s" or
// "2m") sets for the whole command, counted from the start of the process;
// none when it is unset, empty or 0. A text that is no duration, or a
// negative one, is an error naming the variable.
Result<std::optional<Clock::time_point>> commandDeadline(const Invocation& invocation);

// A fresh logger, context and client for the chosen endpoint, once the
// libraries are loaded. The keys are those of MORVACTL_ACCESS_KEY and
// MORVACTL_SECRET_KEY when both are set (credentials/env_keys.h), else the
// stored ones; not logged in gives the -4 error that asks the user to log
// in. The context carries the deadline of commandDeadline, and with
// MORVACTL_DEBUG=api every exchange is traced on err (commands/api_trace.h).
// Hints name the tool by the invocation's name.
Result<ReqClient> obtainReqClient(const RootOptions& options, const Invocation& invocation,
                                  const std::shared_ptr<OutputStream>& err);
// The same with the stored keys whatever the environment holds: login
// checks the keys it has just stored.
Result<ReqClient> obtainStoredKeysClient(const RootOptions& options, const Invocation& invocation,
                                         const std::shared_ptr<OutputStream>& err);
// The controller client for config, prefix "/v1", signing every request.
std::shared_ptr<apiClient> newApiClient(const Config& config);

// A usage error unless a vexa name was given; its hint names the tool cmdName.
Error isVexaAppAvailable(const std::vector<std::string>& args, std::string_view cmdName);

}  // namespace morva::commands
