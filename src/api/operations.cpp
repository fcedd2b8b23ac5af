#include "api/operations.h"

namespace morva::api {

Error apiClient::GetLogsSearchInto(Ctx ctx, Name vexa, Name version, Name region,
                                   const LogSearchArgs& args, LogRecordSink& sink) const {
  Result<LogSearchRet> found = GetLogsSearch(ctx, vexa, version, region, args);
  if (found.err) return found.err;
  sink.Restart();
  for (const Record& record : found->Records) sink.Take(record);
  return {};
}

}  // namespace morva::api
