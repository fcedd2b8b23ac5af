// The controller operations the commands use (operations.def, whose
// names are written from the namespace morva, so that the list reads the
// same wherever it is spelt out): commands
// reach the controller through this interface only, which the controller
// API client implements and the tests' fake controller answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "records/records.h"

namespace morva::api {

using Ctx = const ContextPtr&;
using Name = const std::string&;

// An operation's parameters, the request context first.
#define MORVA_API_PARAMS(...) (::morva::api::Ctx ctx __VA_OPT__(, ) __VA_ARGS__)

// Where the records of a log search go one at a time, as the answer is
// read, instead of into a list: an answer of a million records then needs
// no room for them.
class LogRecordSink {
 public:
  virtual ~LogRecordSink() = default;
  // The records taken so far are void: the answer lists its records anew.
  virtual void Restart() = 0;
  // The next record; its texts are valid during the call only.
  virtual void Take(const Record& record) = 0;
};

class apiClient {
 public:
  virtual ~apiClient() = default;

#define MORVA_API_OPERATION(result, name, params, args) \
  virtual result name MORVA_API_PARAMS params const = 0;
#include "api/operations.def"
#undef MORVA_API_OPERATION

  // GetLogsSearch, its records handed to sink as they are read. Whatever
  // sink took is void when an error is returned, since the answer's end,
  // which may be broken, was not known while it took them. By default the
  // records of GetLogsSearch, once it has returned.
  virtual Error GetLogsSearchInto(Ctx ctx, Name vexa, Name version, Name region,
                                  const LogSearchArgs& args, LogRecordSink& sink) const;
};

}  // namespace morva::api
