#include "crypto/base64.h"

#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace morva::crypto {
namespace {

// Moves text between the two alphabets; they differ only in bytes 62 and 63.
void Translate(std::string& text, bool toUrl) {
  for (char& c : text) {
    if (toUrl) {
      if (c == '+') c = '-';
      if (c == '/') c = '_';
    } else {
      if (c == '-') c = '+';
      if (c == '_') c = '/';
    }
  }
}

bool InAlphabet(char c, bool urlSafe) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return urlSafe ? (c == '-' || c == '_') : (c == '+' || c == '/');
}

Error Corrupt(size_t offset) {
  return NewError("illegal base64 data at input byte " + std::to_string(offset));
}

// Checks text against the encoding and returns it as a padded standard
// text that EVP_DecodeBlock accepts, and the number of padding bytes.
Result<std::string> Normalize(Base64Encoding enc, std::string_view text, size_t& padding) {
  size_t data = text.size();
  while (data > 0 && text[data - 1] == '=') --data;
  padding = text.size() - data;
  for (size_t i = 0; i < data; ++i) {
    if (!InAlphabet(text[i], enc.urlSafe)) return Corrupt(i);
  }
  if (padding > 2) return Corrupt(data);
  if (!enc.padded && padding > 0) return Corrupt(data);
  if (data % 4 == 1) return Corrupt(data);
  if (enc.padded && text.size() % 4 != 0) return Corrupt(text.size());
  std::string out(text.substr(0, data));
  padding = (4 - data % 4) % 4;
  out.append(padding, '=');
  if (enc.urlSafe) Translate(out, false);
  return out;
}

}  // namespace

std::string Base64Encode(Base64Encoding enc, std::string_view data) {
  std::vector<unsigned char> buf(4 * ((data.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
  std::string out(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
  if (enc.urlSafe) Translate(out, true);
  if (!enc.padded) {
    while (!out.empty() && out.back() == '=') out.pop_back();
  }
  return out;
}

Result<std::string> Base64Decode(Base64Encoding enc, std::string_view text) {
  size_t padding = 0;
  auto norm = Normalize(enc, text, padding);
  if (norm.err) return norm.err;
  if (norm->empty()) return std::string();
  std::vector<unsigned char> buf(norm->size() / 4 * 3 + 1);
  int n = EVP_DecodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(norm->data()),
                          static_cast<int>(norm->size()));
  if (n < 0) return Corrupt(0);
  // EVP_DecodeBlock counts the zero bytes that padding stands for.
  return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n) - padding);
}

}  // namespace morva::crypto
