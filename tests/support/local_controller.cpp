#include "support/local_controller.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace morva::testing {

namespace {

using Json = nlohmann::json;

Error WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out ? Error() : NewError("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string MakeScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zarn-local-XXXXXX").string();
  return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

std::string Escape(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The journal's body_base64 (URL-safe alphabet, padded) back to bytes.
std::string DecodeBase64Url(const std::string& text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '-'             ? 62
            : c == '_'             ? 63
                                   : -1;
    if (v < 0) break;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

Error DebugPost(LocalController& lc, const std::string& path, const Json& body) {
  auto a = SendHttp(lc.port(), {"POST", path, {{"Content-Type", "application/json"}}, body.dump()});
  if (a.err) return a.err;
  if (a.value.status != 200) return NewError(path + ": " + a.value.body);
  return {};
}

}  // namespace

std::string JournalRecord::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

LocalController::~LocalController() {
  (void)Stop();
}

std::string LocalController::Binary() {
  const char* env = std::getenv("ZARN_LOCAL_BIN");
  return env && *env ? env : ZARN_LOCAL_BINARY;
}

Result<int> LocalController::Start(const LocalControllerOptions& o) {
  if (Error err = Stop()) return err;
  dir_ = MakeScratchDir();
  if (dir_.empty()) return NewError(std::string("mkdtemp: ") + std::strerror(errno));
  Json keys = Json::object();
  for (const auto& a : o.accounts) keys[a.accessKey] = a.secretKey;
  if (auto err = WriteFile(dir_ + "/keys.json", keys.dump())) return err;
  std::vector<std::string> args = {Binary(),    "--port",
                                   "0",         "--debug",
                                   "--keys",    dir_ + "/keys.json",
                                   "--journal", dir_ + "/journal.jsonl"};
  auto flag = [&](const char* name, const std::string& value) {
    if (!value.empty()) args.insert(args.end(), {name, value});
  };
  flag("--start-time", o.startTime);
  flag("--utc-offset", o.utcOffset);
  flag("--state", o.stateFile);
  flag("--registry", o.registry);
  flag("--registry-token", o.registryToken);
  if (!o.catalogJson.empty()) {
    if (auto err = WriteFile(dir_ + "/catalog.json", o.catalogJson)) return err;
    flag("--catalog", dir_ + "/catalog.json");
  }
  args.insert(args.end(), o.extraArgs.begin(), o.extraArgs.end());
  if (auto err = Spawn(args)) return err;
  if (auto err = ReadPort()) {
    std::string log = Stderr();
    (void)Stop();
    return NewError(err.Text() + ": " + log);
  }
  Json hosts = {{"zarn-controller", BaseUrl()},
                {"zarn-host", "127.0.0.1:" + std::to_string(port_)},
                {"indexd", ""}};
  if (auto err = WriteFile(HostsConfigFile(), hosts.dump())) return err;
  journalSkip_ = 0;
  return port_;
}

Error LocalController::Spawn(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return NewError(std::string("pipe: ") + std::strerror(errno));
  std::string errPath = dir_ + "/stderr.log";
  // Built before fork: the child of a threaded process must not allocate.
  std::vector<char*> argv;
  argv.reserve(args.size());
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return NewError(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out[1], 1);
    if (errFd >= 0) ::dup2(errFd, 2);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  ::close(out[1]);
  pid_ = pid;
  stdoutFd_ = out[0];
  return {};
}

// The first line is "zarn-local listening on http://ADDRESS:PORT".
Error LocalController::ReadPort() {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{stdoutFd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      return NewError("zarn-local did not start in time");
    }
    char c[256];
    ssize_t n = ::read(stdoutFd_, c, sizeof c);
    if (n <= 0) return NewError("zarn-local ended before listening");
    line.append(c, static_cast<size_t>(n));
  }
  line.resize(line.find('\n'));
  size_t colon = line.rfind(':');
  port_ = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
  return port_ > 0 ? Error() : NewError("unexpected first line: " + line);
}

Error LocalController::Stop() {
  Error err;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1500 && (done = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      err = NewError("zarn-local did not stop in time");
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                            : "status " + std::to_string(WEXITSTATUS(status));
      err = NewError("zarn-local ended with " + how + ": " + Stderr());
    }
    pid_ = -1;
  }
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
  stdoutFd_ = -1;
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  dir_.clear();
  port_ = 0;
  return err;
}

std::string LocalController::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string LocalController::Stderr() const {
  return ReadFile(dir_ + "/stderr.log");
}

std::vector<JournalRecord> LocalController::Journal() const {
  std::vector<JournalRecord> out;
  std::istringstream lines(ReadFile(dir_ + "/journal.jsonl"));
  std::string line;
  for (size_t n = 0; std::getline(lines, line); ++n) {
    if (n < journalSkip_) continue;
    Json j = Json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    JournalRecord r{j.value("method", ""),       j.value("path", ""), j.value("query", ""),
                    j.value("content_type", ""), j.value("body", ""), {}};
    if (j.contains("body_base64")) r.body = DecodeBase64Url(j["body_base64"].get<std::string>());
    for (auto it = j["headers"].begin(); it != j["headers"].end(); ++it) {
      r.headers[it.key()] = it.value().get<std::string>();
    }
    out.push_back(std::move(r));
  }
  return out;
}

void LocalController::ClearJournal() {
  std::istringstream lines(ReadFile(dir_ + "/journal.jsonl"));
  std::string line;
  size_t n = 0;
  while (std::getline(lines, line)) ++n;
  journalSkip_ = n;
}

std::string LocalController::TakeReceived() {
  std::string text;
  for (const auto& r : Journal()) {
    text += r.method + " " + r.path;
    if (!r.query.empty()) text += "?" + r.query;
    if (!r.contentType.empty()) text += " " + r.contentType;
    if (!r.body.empty()) text += " " + r.body;
    text += "\n";
  }
  ClearJournal();
  return text;
}

Result<HttpAnswer> LocalController::As(const ControllerAccount& account, const std::string& method,
                                       const std::string& target, const std::string& body) {
  HttpRequest req{method, "/debug/as/" + Escape(account.accessKey) + target, {}, body};
  if (!body.empty()) req.headers.emplace_back("Content-Type", "application/json");
  return SendHttp(port_, req);
}

Error LocalController::SeedLogs(const ControllerAccount& account, const std::string& vexa,
                                const std::string& verstr, const std::string& region,
                                uint64_t count) {
  return DebugPost(*this, "/debug/logs",
                   {{"access_key", account.accessKey},
                    {"vexa", vexa},
                    {"verstr", verstr},
                    {"region", region},
                    {"count", count}});
}

Error LocalController::AddImage(const ControllerAccount& account, const std::string& name,
                                const std::string& tag) {
  return DebugPost(*this, "/debug/images",
                   {{"access_key", account.accessKey}, {"name", name}, {"tag", tag}});
}

}  // namespace morva::testing
