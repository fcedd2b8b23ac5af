#include "persistence.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "record_json.h"
#include "state_json.h"

namespace morva::zarnlocal {

namespace {

Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return NewError("open " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return NewError("read " + path + ": " + std::strerror(errno));
  return text.str();
}

constexpr std::string_view kTemporaryMark = ".tmp.";

// The name TemporaryName gives, "<name>.tmp.<process id>", or that of the
// journal files SQLite keeps beside it ("-wal", "-shm").
bool IsTemporaryName(std::string_view name, std::string_view target) {
  for (std::string_view journal : {"-wal", "-shm"}) {
    if (name.size() > journal.size() && name.substr(name.size() - journal.size()) == journal) {
      name.remove_suffix(journal.size());
      break;
    }
  }
  if (name.size() <= target.size() + kTemporaryMark.size() ||
      name.substr(0, target.size()) != target ||
      name.substr(target.size(), kTemporaryMark.size()) != kTemporaryMark) {
    return false;
  }
  std::string_view digits = name.substr(target.size() + kTemporaryMark.size());
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

Result<nlohmann::json> ParseFile(const std::string& path) {
  auto text = ReadFile(path);
  if (text.err) return text.err;
  auto j = nlohmann::json::parse(text.value, nullptr, false);
  if (j.is_discarded()) return NewError(path + ": not valid JSON");
  return j;
}

}  // namespace

std::string StateToText(const State& s) {
  return nlohmann::json(s).dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<State> StateFromText(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return NewError("the state is not a JSON object");
  try {
    return j.get<State>();
  } catch (const nlohmann::json::exception& e) {
    return NewError(std::string("the state does not read: ") + e.what());
  }
}

std::string TemporaryName(const std::string& path) {
  return path + std::string(kTemporaryMark) + std::to_string(::getpid());
}

void RemoveStaleTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path target(path);
  std::string name = target.filename().string();
  if (name.empty()) return;
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsTemporaryName(it->path().filename().string(), name)) continue;
    // Only plain files: a folder or a link of that name is not one of ours.
    std::error_code ignored;
    if (it->symlink_status(ignored).type() == fs::file_type::regular)
      fs::remove(it->path(), ignored);
  }
}

Result<State> LoadStateFile(const std::string& path) {
  auto text = ReadFile(path);
  if (text.err) return text.err;
  auto s = StateFromText(text.value);
  if (s.err) return NewError(path + ": " + s.err.Text());
  return s;
}

Result<KeyRing> LoadKeyFile(const std::string& path) {
  auto j = ParseFile(path);
  if (j.err) return j.err;
  if (!j.value.is_object() || j.value.empty()) {
    return NewError(path + ": want a JSON object of access key -> secret key");
  }
  KeyRing keys;
  for (auto it = j.value.begin(); it != j.value.end(); ++it) {
    if (!it.value().is_string() || it.key().empty() || it.key().find(':') != std::string::npos) {
      return NewError(path + ": each access key (without \":\") needs a secret key string");
    }
    keys[it.key()] = it.value().get<std::string>();
  }
  return keys;
}

morva::Error LoadCatalogFile(const std::string& path, State& s) {
  auto j = ParseFile(path);
  if (j.err) return j.err;
  if (!j.value.is_object()) return NewError(path + ": want a JSON object");
  try {
    if (j.value.contains("flavors")) {
      s.flavors.clear();
      for (const auto& f : j.value.at("flavors")) {
        s.flavors.push_back({f.at("name").get<std::string>(), f.value("cpu", 0u),
                             f.value("memory", 0u), f.value("disk", ""), f.value("gpu", "")});
      }
    }
    if (j.value.contains("regions")) {
      s.regions.clear();
      for (const auto& r : j.value.at("regions")) {
        s.regions.push_back({r.at("name").get<std::string>(), r.value("desc", "")});
      }
    }
  } catch (const nlohmann::json::exception& e) {
    return NewError(path + ": " + e.what());
  }
  return {};
}

}  // namespace morva::zarnlocal
