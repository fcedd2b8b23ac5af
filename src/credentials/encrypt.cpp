#include "credentials/encrypt.h"

#include "crypto/aes.h"

#ifndef MORVA_AES_KEY
#error "MORVA_AES_KEY must be set by the build"
#endif

namespace morva::credentials {
namespace {

constexpr size_t kBlock = crypto::Aes128::kBlockSize;

Error BlockSizeError() {
  return NewError("Need a multiple of the blocksize 16");
}

const uint8_t* Bytes(std::string_view s, size_t offset) {
  return reinterpret_cast<const uint8_t*>(s.data()) + offset;
}
uint8_t* Bytes(std::string& s, size_t offset) {
  return reinterpret_cast<uint8_t*>(s.data()) + offset;
}

}  // namespace

std::string pkcs7Pad(std::string_view data) {
  size_t n = kBlock - data.size() % kBlock;
  std::string padded(data);
  padded.append(n, static_cast<char>(n));
  return padded;
}

Result<std::string> encryptWithKey(std::string_view key, std::string_view plain) {
  std::string padded = pkcs7Pad(plain);
  Result<crypto::Aes128> cipher = crypto::Aes128::New(key);
  if (cipher.err) return cipher.err;
  if (padded.size() % kBlock != 0) return BlockSizeError();
  std::string out(padded.size(), '\0');
  for (size_t i = 0; i < padded.size(); i += kBlock) {
    cipher->EncryptBlock(Bytes(padded, i), Bytes(out, i));
  }
  return out;
}

Result<std::string> decryptWithKey(std::string_view key, std::string_view encrypted) {
  Result<crypto::Aes128> cipher = crypto::Aes128::New(key);
  if (cipher.err) return cipher.err;
  if (encrypted.size() % kBlock != 0) return BlockSizeError();
  std::string out(encrypted.size(), '\0');
  for (size_t i = 0; i < encrypted.size(); i += kBlock) {
    cipher->DecryptBlock(Bytes(encrypted, i), Bytes(out, i));
  }
  if (out.empty()) return BlockSizeError();
  auto count = static_cast<unsigned char>(out.back());
  if (count > out.size()) return BlockSizeError();
  out.resize(out.size() - count);
  return out;
}

Result<std::string> encrypt(std::string_view plain) {
  return encryptWithKey(MORVA_AES_KEY, plain);
}

Result<std::string> decrypt(std::string_view encrypted) {
  return decryptWithKey(MORVA_AES_KEY, encrypted);
}

}  // namespace morva::credentials
