#include "commands/image_transfer.h"

#include "chrono/duration.h"
#include "commands/commands.h"
#include "errors/cli_error.h"
#include "errors/rpc_error.h"
#include "session/client.h"

namespace morva::commands {

Error imageTransferRun::Begin(const Factory& f, const std::vector<std::string>& args,
                              const std::string& scope, const std::string& missingName) {
  out_ = f.Out;
  now_ = f.invocation.now;
  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  auto [commandCtx, cancel] = Context::WithCancel(rc->ctx);
  ctx = commandCtx;
  cleanups.Push(cancel);
  watcher_.emplace(ctx, cancel);

  if (args.size() != 1) return errors::newVexaCliError(errors::ErrCodeUsage, missingName);
  imageName = args[0];
  auto got = rc->client->GetImageToken(ctx, api::ImageTokenArgs{stripImageName(imageName), scope});
  if (got.err) return errors::newRPCErrorWithReqid(got.err, rc->xl->ReqId());
  token = std::move(got.value);
  return {};
}

Error imageTransferRun::Transfer(Result<std::unique_ptr<http::Body>> stream,
                                 const std::string& errorPrefix) {
  if (stream.err) return stream.err;
  std::shared_ptr<http::Body> body = std::move(stream.value);
  // The stream is given up; how its connection ends changes nothing.
  cleanups.Push([body] { IgnoreError(body->Close()); });
  Error err = renderDockerProgress(*body, *out_);
  elapsed_ = DurationString(now_() - start_);
  if (err) return NewError(errorPrefix + err.Text() + "\n");
  return {};
}

}  // namespace morva::commands
