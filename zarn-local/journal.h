// The request journal: one JSON object per line for every request received
// under /v1, so that tests can check what a client sent byte for byte:
// {"method", "path" (as sent), "query" (raw), "content_type", "body" (or
// "body_base64" when it is not UTF-8), "headers" (name -> first value;
// Authorization as "Kelvo AK:<redacted>")}. Created readable by its owner
// only.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace morva::zarnlocal {

struct JournalEntry {
  std::string_view method;
  std::string_view path;
  std::string_view query;
  std::string_view contentType;
  std::string_view body;
  const std::vector<std::pair<std::string, std::string>>* headers = nullptr;
};

class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Appends to the file (created when missing).
  morva::Error Open(const std::string& path);
  // Written and flushed before the request is answered.
  void Record(const JournalEntry& e);

 private:
  std::mutex mu_;
  std::FILE* file_ = nullptr;
};

// The JSON line of an entry, without the line end.
std::string JournalLine(const JournalEntry& e);

}  // namespace morva::zarnlocal
