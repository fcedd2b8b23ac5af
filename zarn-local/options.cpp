#include "options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "docker/endpoint.h"
#include "record_json.h"
#include "registry.h"

namespace morva::zarnlocal {

namespace {

template <class T>
morva::Error ParseNumber(const std::string& flag, const std::string& text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return NewError("flag --" + flag + ": not a number: " + text);
  }
  return {};
}

// "+08:00", "-05:30" or "Z".
morva::Error ParseOffset(const std::string& text, int& minutes) {
  if (text == "Z" || text == "+00:00") {
    minutes = 0;
    return {};
  }
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') {
    return NewError("flag --utc-offset: want +hh:mm, got " + text);
  }
  int h = 0, m = 0;
  if (auto err = ParseNumber("utc-offset", text.substr(1, 2), h)) return err;
  if (auto err = ParseNumber("utc-offset", text.substr(4, 2), m)) return err;
  if (h > 23 || m > 59) return NewError("flag --utc-offset: out of range: " + text);
  minutes = (h * 60 + m) * (text[0] == '-' ? -1 : 1);
  return {};
}

// Seconds, fractions allowed: "10", "0.5".
morva::Error ParseSeconds(const std::string& flag, const std::string& text,
                          std::chrono::milliseconds& out) {
  double seconds = 0;
  if (auto err = ParseNumber(flag, text, seconds)) return err;
  if (!(seconds >= 0.001 && seconds <= 86400)) {
    return NewError("flag --" + flag + ": 0.001 to 86400 seconds");
  }
  out = std::chrono::milliseconds(std::llround(seconds * 1000));
  return {};
}

using Setter = std::function<morva::Error(Options&, const std::string&)>;

const std::map<std::string, Setter>& Setters() {
  static const std::map<std::string, Setter> setters = {
      {"address",
       [](Options& o, const std::string& v) {
         o.address = v;
         return v.empty() ? NewError("flag --address: empty; give one such as 127.0.0.1 or ::1")
                          : Error();
       }},
      {"port",
       [](Options& o, const std::string& v) {
         if (auto err = ParseNumber("port", v, o.port)) return err;
         return o.port < 0 || o.port > 65535 ? NewError("flag --port: out of range") : Error();
       }},
      {"keys", [](Options& o, const std::string& v) { return o.keysFile = v, morva::Error(); }},
      {"state", [](Options& o, const std::string& v) { return o.stateFile = v, morva::Error(); }},
      {"catalog", [](Options& o, const std::string& v) { return o.catalogFile = v, Error(); }},
      {"registry", [](Options& o, const std::string& v) { return o.registryAddress = v, Error(); }},
      {"registry-token",
       [](Options& o, const std::string& v) { return o.registryToken = v, Error(); }},
      {"journal", [](Options& o, const std::string& v) { return o.journalFile = v, Error(); }},
      {"registry-api",
       [](Options& o, const std::string& v) {
         o.registryApi = v;
         auto r = Registry::Parse(v);
         return r.err ? NewError("flag --registry-api: " + r.err.Text()) : Error();
       }},
      {"start-time",
       [](Options& o, const std::string& v) {
         o.startTime = v;
         return ParseTime(v).err ? NewError("flag --start-time: want RFC 3339, got " + v) : Error();
       }},
      {"utc-offset",
       [](Options& o, const std::string& v) { return ParseOffset(v, o.utcOffsetMinutes); }},
      {"time-digits",
       [](Options& o, const std::string& v) {
         if (auto err = ParseNumber("time-digits", v, o.timeDigits)) return err;
         return o.timeDigits < 0 || o.timeDigits > 64 ? NewError("flag --time-digits: 0 to 64")
                                                      : Error();
       }},
      {"seed-logs",
       [](Options& o, const std::string& v) { return ParseNumber("seed-logs", v, o.seedLogs); }},
      {"max-body",
       [](Options& o, const std::string& v) { return ParseNumber("max-body", v, o.maxBodyBytes); }},
      {"max-body-memory",
       [](Options& o, const std::string& v) {
         return ParseNumber("max-body-memory", v, o.bodyMemory);
       }},
      {"read-timeout",
       [](Options& o, const std::string& v) {
         return ParseSeconds("read-timeout", v, o.readTimeout);
       }},
      {"idle-timeout",
       [](Options& o, const std::string& v) {
         return ParseSeconds("idle-timeout", v, o.idleTimeout);
       }},
      {"runtime",
       [](Options& o, const std::string& v) {
         o.runtime = v;
         return v == "records" || v == "docker" || v == "swarm"
                    ? Error()
                    : NewError("flag --runtime: want records, docker or swarm, got " + v);
       }},
      {"docker-host",
       [](Options& o, const std::string& v) {
         o.dockerHost = v;
         auto host = docker::ParseHost(v);
         return host.err ? NewError("flag --docker-host: " + host.err.Text()) : Error();
       }},
      {"max-connections",
       [](Options& o, const std::string& v) {
         if (auto err = ParseNumber("max-connections", v, o.maxConnections)) return err;
         return o.maxConnections == 0 ? NewError("flag --max-connections: at least 1") : Error();
       }},
  };
  return setters;
}

bool* BooleanFlag(Options& o, const std::string& name) {
  if (name == "debug") return &o.debug;
  if (name == "quiet") return &o.quiet;
  if (name == "stop-instances") return &o.stopInstances;
  return nullptr;
}

}  // namespace

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      continue;
    }
    if (arg == "--version") {
      o.version = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) return NewError("unexpected argument: " + arg);
    std::string name = arg.substr(2), value;
    size_t eq = name.find('=');
    bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (bool* flag = BooleanFlag(o, name)) {
      *flag = !inlineValue || value == "true" || value == "1";
      continue;
    }
    auto it = Setters().find(name);
    if (it == Setters().end()) return NewError("unknown flag: --" + name);
    if (!inlineValue) {
      if (i + 1 >= args.size()) return NewError("flag --" + name + " needs a value");
      value = args[++i];
    }
    if (auto err = it->second(o, value)) return err;
  }
  return o;
}

std::string UsageText() {
  return R"(usage: zarn-local [flags]

A local zarn controller: serves what `morvactl --local ...` sends.

  --address ADDR         address to listen on (default 127.0.0.1)
  --port N               port to listen on (default 3214; 0 picks a free one)
  --keys FILE            JSON object of access key -> secret key (default: a demo pair)
  --state FILE           keep the state in FILE across runs (written atomically)
  --catalog FILE         JSON {"flavors": [...], "regions": [...]} replacing the default catalogue
  --registry ADDR        registry address handed out with image tokens (default 127.0.0.1:5000)
  --registry-token TEXT  registry password handed out with image tokens
  --registry-api URL     the registry's API (http://HOST:PORT): the images listed, and
                         those a pull token may name, are the ones it holds
  --journal FILE         append every request received to FILE, one JSON object a line
  --debug                serve the /debug endpoints (seeding logs and images)
  --start-time TIME      RFC 3339 start of a clock that steps one second per change
  --utc-offset +hh:mm    zone offset of the times in the answers (default Z)
  --time-digits N        write those times with exactly N fraction digits (default: the
                         shortest form, no fraction for whole seconds)
  --seed-logs N          generate N log records for vexa "bench", release v1, first region
  --max-body BYTES       largest request body accepted (default 16777216)
  --max-body-memory BYTES
                         room for the bodies being read, all connections together; a body
                         waits for its room, a chunked one past it gets 503 (default
                         268435456, at least --max-body)
  --read-timeout SECONDS a request's head, and then its body, must arrive within this
                         time (default 10)
  --idle-timeout SECONDS close a connection that waits this long for a request (default 5)
  --max-connections N    connections served at once; the longest idle one makes room for
                         a new one (default 1024)
  --quiet                write no access log (one line per request on standard error)
  --runtime NAME         where deploys run: records (default; instances are records
                         only), docker (containers on the Docker daemon) or swarm
                         (services on a Docker Swarm manager)
  --docker-host URL      the daemon of the docker and swarm runtimes (default
                         DOCKER_HOST, else the Docker CLI's current context, else
                         unix:///var/run/docker.sock)
  --stop-instances       remove the instances at exit (default: they keep running and
                         are adopted at the next start)
  --version              print the version and exit
)";
}

std::string VersionText() {
  return std::string("zarn-local ") + ZARN_LOCAL_VERSION;
}

}  // namespace morva::zarnlocal
