#include "base/base64.h"

#include <cstdint>
#include <string>

namespace morva {
namespace {

// Our own tables rather than the crypto library's: encoding cannot fail,
// and a command that only needs a request id never loads libcrypto.
const char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value of c in the encoding's alphabet, or -1.
int valueOf(char c, bool urlSafe) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (urlSafe ? '-' : '+')) return 62;
  if (c == (urlSafe ? '_' : '/')) return 63;
  return -1;
}

Error corrupt(size_t offset) {
  return NewError("illegal base64 data at input byte " + std::to_string(offset));
}

}  // namespace

std::string Base64Encode(Base64Encoding enc, std::string_view data) {
  const char* alphabet = enc.urlSafe ? kUrl : kStd;
  std::string out;
  out.reserve(4 * ((data.size() + 2) / 3));
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(data[i]) << 16 | static_cast<uint8_t>(data[i + 1]) << 8 |
                 static_cast<uint8_t>(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[(v >> shift) & 63]);
  }
  size_t rest = data.size() - i;
  if (rest > 0) {
    uint32_t v = static_cast<uint8_t>(data[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(data[i + 1]) << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
    if (enc.padded) out.append(3 - rest, '=');
  }
  return out;
}

Result<std::string> Base64Decode(Base64Encoding enc, std::string_view text) {
  size_t data = text.size();
  while (data > 0 && text[data - 1] == '=') --data;
  size_t padding = text.size() - data;
  for (size_t i = 0; i < data; ++i) {
    if (valueOf(text[i], enc.urlSafe) < 0) return corrupt(i);
  }
  if (padding > 2 || (!enc.padded && padding > 0)) return corrupt(data);
  if (data % 4 == 1) return corrupt(data);
  if (enc.padded && text.size() % 4 != 0) return corrupt(text.size());
  std::string out;
  out.reserve(data / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < data; ++i) {
    acc = (acc << 6) | static_cast<uint32_t>(valueOf(text[i], enc.urlSafe));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace morva
