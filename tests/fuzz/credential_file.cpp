// The credential file: whatever its bytes, decrypting and decoding it
// either gives the two keys or fails with an error. The first byte of an
// input chooses whether the rest is the file itself (mostly refused: it
// rarely decrypts to JSON) or the plain text it holds, encrypted first, so
// that the decoding of what a file could hold is reached as well.
#include <string>
#include <string_view>

#include "credentials/encrypt.h"
#include "credentials/store.h"
#include "json/writer.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva;
  using fuzz::Expect;
  fuzz::Input in(data, size);
  const bool plainText = in.Byte() % 2 == 1;
  std::string file(in.Rest());
  if (plainText) {
    Result<std::string> encrypted = credentials::encrypt(in.Rest());
    Expect(encrypted.ok() && encrypted->size() % 16 == 0 && encrypted->size() > in.Rest().size(),
           "any text encrypts to whole blocks");
    file = std::move(*encrypted);
  }
  Result<std::string> plain = credentials::decrypt(file);
  if (plainText) Expect(plain.ok() && *plain == in.Rest(), "decryption undoes encryption");
  if (plain.err) return 0;
  Expect(plain->size() <= file.size(), "decryption only drops bytes");
  Result<credentials::DigestAuth> keys = credentials::DecodeDigestAuth(*plain);
  if (keys.err) return 0;
  // The keys, stored again, load as themselves.
  json::Writer w;
  w.BeginObject().Key("access_key").String(keys->AccessKey);
  w.Key("secret_key").String(keys->SecretKey).EndObject();
  const std::string stored = w.Take();
  Result<credentials::DigestAuth> again = credentials::DecodeDigestAuth(stored);
  Expect(again.ok() && again->AccessKey == keys->AccessKey && again->SecretKey == keys->SecretKey,
         "stored keys load unchanged", stored);
  return 0;
}
