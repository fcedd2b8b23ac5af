#include "xlog/reqid.h"

#include <chrono>

#include "base/base64.h"
#include "platform/process.h"

namespace morva::xlog {
namespace {

void PutLittleEndian(char* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::string encodeReqId(uint32_t pid, int64_t unixNanos) {
  char raw[12];
  PutLittleEndian(raw, pid, 4);
  PutLittleEndian(raw + 4, static_cast<uint64_t>(unixNanos), 8);
  return Base64Encode(kURLEncoding, std::string_view(raw, sizeof raw));
}

std::string defaultGenReqId() {
  static const uint32_t pid = platform::ProcessId();
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return encodeReqId(pid, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::string (*genReqId)() = &defaultGenReqId;

}  // namespace morva::xlog
