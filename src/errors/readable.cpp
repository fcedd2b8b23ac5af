#include "errors/readable.h"

// GCC 12 reports std::regex's internal std::function as maybe-uninitialized
// when built with the sanitizers; the report is false.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <utility>
#include <vector>

namespace morva::errors {
namespace {

struct compiledEntry {
  std::regex pattern;
  const std::string* message;
};

// Compiled on first use: most runs never report an error.
const std::vector<compiledEntry>& compiledList() {
  static const std::vector<compiledEntry> list = [] {
    std::vector<compiledEntry> out;
    for (const auto& [pattern, message] : errorList())
      out.push_back({std::regex(pattern), &message});
    return out;
  }();
  return list;
}

}  // namespace

const std::map<std::string, std::string>& errorList() {
  static const std::map<std::string, std::string> list = {
      {"unauthorized|(bad token)", "Please login with access key/secret key first."},
      {"(Gateway Timeout)", "Your request was timeout, please check your network and try again"},
  };
  return list;
}

std::string readableErrorMsg(std::string_view text) {
  try {
    for (const auto& entry : compiledList()) {
      std::match_results<std::string_view::const_iterator> match;
      if (std::regex_search(text.begin(), text.end(), match, entry.pattern) &&
          match.length(0) > 0) {
        return *entry.message;
      }
    }
  } catch (const std::regex_error&) {
    // Only an input too large for the matcher lands here; keep it as it is.
  }
  return std::string(text);
}

}  // namespace morva::errors
