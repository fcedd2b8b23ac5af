// Following a log search: the records of each later search that were not
// printed yet, and the bound it starts from.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/instance.h"

namespace morva::commands {

// Records are new when they are newer than the newest printed, or as new
// but not among those printed at that instant: records that share the
// instant at a search's end are neither lost nor repeated.
class logCursor {
 public:
  // The records of a search that are new, in the controller's order, now
  // counted as printed.
  std::vector<api::Record> TakeNew(const std::vector<api::Record>& records);
  // The next search's lower bound in epoch milliseconds; empty before any
  // record with a readable time was printed.
  std::string From() const;

 private:
  std::optional<int64_t> newest_;
  std::set<std::string> atNewest_;  // the records printed at that instant
  bool first_ = true;
};

// The instant of a record's timestamp (RFC 3339, or epoch milliseconds).
std::optional<int64_t> recordMillis(std::string_view timestamp);

}  // namespace morva::commands
