#include "session/client.h"

#include "auth/transport.h"
#include "base/go_text.h"
#include "chrono/duration.h"
#include "credentials/env_keys.h"
#include "credentials/key_text.h"
#include "credentials/store.h"
#include "crypto/library.h"
#include "errors/cli_error.h"
#include "httpclient/client.h"
#include "httpclient/curl_transport.h"
#include "httpclient/library.h"
#include "platform/fs.h"
#include "session/api_trace.h"
#include "session/command_errors.h"

#ifndef MORVA_PROD_URL
#define MORVA_PROD_URL "https://api.zarn.kelvo.com"
#endif
#ifndef MORVA_PROD_HOST
#define MORVA_PROD_HOST "api.zarn.kelvo.com:443"
#endif

namespace morva::commands {
Result<std::optional<Clock::time_point>> commandDeadline(const Invocation& invocation) {
  using Deadline = std::optional<Clock::time_point>;
  std::string text = invocation.getenv("MORVACTL_TIMEOUT");
  if (text.empty()) return Deadline();
  Result<std::chrono::nanoseconds> limit = ParseDuration(text);
  if (limit.err) return NewError("MORVACTL_TIMEOUT: " + limit.err.Text());
  if (limit->count() < 0) return NewError("MORVACTL_TIMEOUT: negative duration " + Quote(text));
  // Past the clock's range is as good as none.
  auto room = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::time_point::max() -
                                                                   invocation.started);
  if (limit->count() == 0 || *limit >= room) return Deadline();
  return Deadline(invocation.started + std::chrono::duration_cast<Clock::duration>(*limit));
}

// Three short members; a larger file is none of ours.
constexpr size_t kHostsConfigLimit = 1024 * 1024;
// The exit status of a command whose host configuration file is unusable.
constexpr int kHostsConfigStatus = 2;

const env envLocal{"http://127.0.0.1:3214", "127.0.0.1:3214", ""};
const env envProd{MORVA_PROD_URL, MORVA_PROD_HOST, ""};

Result<env> decodeHostsConfig(std::string_view text) {
  // The literal null decodes to the empty record, as {} does.
  env e;
  if (Error err = json::Unmarshal(text, e)) {
    return NewError("Unmarshal hostsConfigFile error: " + err.Text());
  }
  return e;
}

Result<env> chooseVexaEnv(const RootOptions& options, const Invocation& invocation) {
  if (options.local) return envLocal;
  if (options.hostsConfigFile.empty()) return envProd;
  auto text = platform::ReadRegularFile(invocation.commandLinePath(options.hostsConfigFile),
                                        kHostsConfigLimit);
  if (text.err) return NewError("Read hostsConfigFile error: " + text.err.Text());
  return decodeHostsConfig(*text);
}

Result<std::tuple<std::string, std::string, std::string>> getVexaEnv(const RootOptions& options,
                                                                     const Invocation& invocation) {
  Result<env> e = chooseVexaEnv(options, invocation);
  if (e.err) return withExitStatus(e.err, kHostsConfigStatus);
  return std::make_tuple(e->ZarnController, e->ZarnHost, e->Indexd);
}

std::shared_ptr<apiClient> newApiClient(const Config& config) {
  auth::Mac mac{config.AccessKey, config.SecretKey};
  std::shared_ptr<http::Transport> inner =
      config.Transport ? config.Transport : httpclient::DefaultTransport();
  auto http = std::make_shared<httpclient::Client>(std::make_shared<auth::Transport>(mac, inner));
  return std::make_shared<api::Client>(config, rpc::Client(http), mac, "/v1");
}

Error loadControllerLibraries() {
  // libcrypto first: libcurl depends on it, and its own name is the better
  // message when it is the one missing.
  if (Error err = crypto::LoadCryptoLibrary()) return err;
  return httpclient::LoadHttpLibrary();
}

namespace {

// The keys of the credential file, or the error a command reports without them.
Result<credentials::DigestAuth> storedKeys(const Invocation& invocation) {
  // The program name is fixed: the stored keys do not follow a renamed binary.
  Result<credentials::DigestAuth> keys = credentials::LoadDigestAuth("morvactl", invocation.getenv);
  if (keys.err.As<credentials::KeyTextError>()) {
    return NewError(keys.err.Text() + ", run `" + invocation.cmdName() + " login` again");
  }
  if (keys.err) {
    return errors::newVexaCliError(errors::ErrCodeNotLoggedIn,
                                   "Please login with access key/secret key first.");
  }
  return keys;
}

// The environment's keys when it gives them; the file is then not looked at.
Result<credentials::DigestAuth> commandKeys(const Invocation& invocation) {
  Result<std::optional<credentials::DigestAuth>> given =
      credentials::KeysFromEnvironment(invocation.getenv);
  if (given.err) return given.err;
  if (*given) return std::move(**given);
  return storedKeys(invocation);
}

Result<ReqClient> assembleReqClient(const RootOptions& options, const Invocation& invocation,
                                    const std::shared_ptr<OutputStream>& err,
                                    Result<credentials::DigestAuth> (*keysOf)(const Invocation&)) {
  if (Error err = loadControllerLibraries()) return err;
  xlog::LoggerPtr xl = xlog::Logger::NewDummy();
  ContextPtr ctx = xlog::ContextWithLogger(Context::Background(), xl);
  Result<std::optional<Clock::time_point>> deadline = commandDeadline(invocation);
  if (deadline.err) return deadline.err;
  // The context ends when the last holder drops it; nothing else cancels it.
  if (*deadline) ctx = Context::WithDeadline(ctx, **deadline).first;
  Result<bool> traced = apiTraceWanted(invocation.getenv(kDebugVariable));
  if (traced.err) return traced.err;
  auto endpoint = getVexaEnv(options, invocation);
  if (endpoint.err) return endpoint.err;
  auto [controller, host, indexd] = *endpoint;
  Result<credentials::DigestAuth> keys = keysOf(invocation);
  if (keys.err) return keys.err;
  Config config{keys->AccessKey, keys->SecretKey, controller, nullptr};
  if (*traced) config.Transport = traceControllerTransport(httpclient::DefaultTransport(), err);
  return ReqClient{xl, ctx, newApiClient(config)};
}

}  // namespace

Result<ReqClient> obtainReqClient(const RootOptions& options, const Invocation& invocation,
                                  const std::shared_ptr<OutputStream>& err) {
  return assembleReqClient(options, invocation, err, commandKeys);
}

Result<ReqClient> obtainStoredKeysClient(const RootOptions& options, const Invocation& invocation,
                                         const std::shared_ptr<OutputStream>& err) {
  return assembleReqClient(options, invocation, err, storedKeys);
}

Error isVexaAppAvailable(const std::vector<std::string>& args, std::string_view cmdName) {
  if (!args.empty()) return {};
  return errors::newVexaCliError(
      errors::ErrCodeUsage,
      "Missing vexa name, run `" + std::string(cmdName) + " list` to find one.");
}

}  // namespace morva::commands
