#include "docker/calls.h"

#include <cstdio>

#include "json/writer.h"

namespace morva::docker {

Client::CallAt AtEveryVersion(Client::Call call) {
  return [call = std::move(call)](const APIVersion&) { return call; };
}

Client::Call MakeCall(std::string method, std::string path, Client::Call::Query query,
                      std::string body) {
  return Client::Call{std::move(method), std::move(path), std::move(query), {}, std::move(body)};
}

std::string UnixSecondsText(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9f", seconds);
  return buf;
}

std::string LabelFilter(const std::map<std::string, std::string>& labels) {
  json::Writer w;
  w.BeginObject().Key("label").BeginObject();
  for (const auto& [key, value] : labels) {
    std::string match = key;
    if (!value.empty()) match.append("=").append(value);
    w.Key(match).Bool(true);
  }
  w.EndObject().EndObject();
  return std::string(w.str());
}

}  // namespace morva::docker
