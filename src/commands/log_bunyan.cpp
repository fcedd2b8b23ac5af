#include "commands/log_bunyan.h"

#include <string_view>
#include <utility>

namespace morva::commands {
namespace {

constexpr std::pair<std::string_view, int32_t> kLevels[] = {
    {"TRACE", 10}, {"DEBUG", 20}, {"INFO", 30}, {"WARN", 40}, {"ERROR", 50}, {"FATAL", 60},
};
constexpr int32_t kDefaultLevel = 20;

int32_t levelOf(std::string_view message) {
  for (const auto& [word, level] : kLevels) {
    if (message.find(word) != std::string_view::npos) return level;
  }
  return kDefaultLevel;
}

}  // namespace

recordBunyan recode_bunyan(const api::Record& record) {
  recordBunyan out;
  out.InstanceID = record.InstanceID;
  out.Message = record.Message;
  out.Timestamp = record.Timestamp;
  out.Type = record.Type;
  out.Level = levelOf(record.Message);
  return out;
}

}  // namespace morva::commands
