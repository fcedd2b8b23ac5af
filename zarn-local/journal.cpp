#include "journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "auth.h"
#include "reply.h"

namespace morva::zarnlocal {

namespace {

std::string LowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A signature kept would sign the same request again whenever it is sent:
// the journal keeps who signed, never the signature.
std::string Redacted(std::string_view authorization) {
  constexpr std::string_view kScheme = "Kelvo ";
  size_t colon = authorization.find(':');
  if (authorization.substr(0, kScheme.size()) != kScheme || colon == std::string_view::npos) {
    return "<redacted>";
  }
  return std::string(authorization.substr(0, colon + 1)) + "<redacted>";
}

}  // namespace

Journal::~Journal() {
  if (file_) std::fclose(file_);
}

morva::Error Journal::Open(const std::string& path) {
  // Only the owner reads what clients sent.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) file_ = ::fdopen(fd, "a");
  if (!file_) {
    int code = errno;
    if (fd >= 0) ::close(fd);
    return NewError("--journal: open " + path + ": " + std::strerror(code));
  }
  return {};
}

void Journal::Record(const JournalEntry& e) {
  if (!file_) return;
  // The line is made under the lock too: requests are handled side by
  // side, and a line is as large as its body.
  std::lock_guard<std::mutex> lock(mu_);
  std::string line = JournalLine(e);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

std::string JournalLine(const JournalEntry& e) {
  // Members sorted by name, letter case aside; a repeated header by its
  // first value.
  std::vector<std::pair<std::string, std::string_view>> sorted;
  if (e.headers) {
    for (const auto& [name, value] : *e.headers)
      sorted.emplace_back(CanonicalHeaderName(name), value);
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return LowerCase(a.first) < LowerCase(b.first);
  });
  Json headers = Json::object();
  for (const auto& [canon, value] : sorted) {
    if (headers.contains(canon)) continue;
    headers[canon] = canon == "Authorization" ? Json(Redacted(value)) : Json(value);
  }
  Json j{{"method", e.method}, {"path", e.path},
         {"query", e.query},   {"content_type", e.contentType},
         {"body", e.body},     {"headers", headers}};
  try {
    return j.dump();
  } catch (const Json::type_error&) {
    // Not UTF-8: the body goes as base64, and any other text is mended.
    j.erase("body");
    j["body_base64"] = Base64Url(e.body);
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace morva::zarnlocal
