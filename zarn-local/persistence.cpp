#include "persistence.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "wire.h"

namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
  static void to_json(json& j, const std::optional<T>& v) {
    if (v) {
      j = *v;
    } else {
      j = nullptr;
    }
  }
  static void from_json(const json& j, std::optional<T>& v) {
    if (j.is_null()) {
      v.reset();
    } else {
      v = j.get<T>();
    }
  }
};
}  // namespace nlohmann

namespace morva::zarnlocal {

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(EnvVariable, key, value)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ReleaseRec, verstr, desc, image, flavor, network,
                                                mountPath, port, healthPath, healthTimeout, env,
                                                logFilePaths, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(InstanceRec, id, region, verstr, status, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DeployRec, id, verstr, region, origin, expect,
                                                status, message, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(LogRec, verstr, region, instanceId, message, type,
                                                ms)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(LogBulk, verstr, region, instanceIds, count,
                                                startMs)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ScalingRule, enabled, minNum, maxNum, step, scaleUp,
                                                scaleDown, ctime, mtime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TimeTrigger, from, to, expect)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TimerRule, enabled, defaultNum, triggers, ctime,
                                                mtime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AutoscalingRec, region, cpu, mem, reqs, timer)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ScalingLogRec, region, verstr, triggerType, actual,
                                                expect, metric, status, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(VexaRec, name, owner, mode, desc, ctime, applicants,
                                                releases, deploys, instances, logs, bulkLogs,
                                                autoscalings, scalingLogs)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ImageRec, owner, name, tag, ctime)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FlavorRec, name, cpu, mem, disk, gpu)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RegionRec, name, desc)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(State, vexas, images, flavors, regions, seq, clock)

namespace {

Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return NewError("open " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return NewError("read " + path + ": " + std::strerror(errno));
  return text.str();
}

morva::Error WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return NewError(std::string("write: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  return {};
}

constexpr std::string_view kTemporaryMark = ".tmp.";

// The name SaveStateFile writes first: "<name>.tmp.<process id>".
bool IsTemporaryName(std::string_view name, std::string_view target) {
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

morva::Error SaveStateFile(const std::string& path, const State& s) {
  std::string tmp = path + std::string(kTemporaryMark) + std::to_string(::getpid());
  // A fresh file of our own: whatever has the name (a link planted there
  // to have us write elsewhere) goes first, and is never followed.
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return NewError("create " + tmp + ": " + std::strerror(errno));
  morva::Error err = WriteAll(fd, StateToText(s));
  if (!err && ::fsync(fd) != 0) err = NewError(std::string("fsync: ") + std::strerror(errno));
  if (::close(fd) != 0 && !err) err = NewError(std::string("close: ") + std::strerror(errno));
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) {
    err = NewError("rename " + tmp + ": " + std::strerror(errno));
  }
  if (err) ::unlink(tmp.c_str());
  return err;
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

Result<std::optional<State>> LoadStateFile(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return std::optional<State>();
  auto text = ReadFile(path);
  if (text.err) return text.err;
  auto s = StateFromText(text.value);
  if (s.err) return NewError(path + ": " + s.err.Text());
  return std::optional<State>(std::move(s.value));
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
