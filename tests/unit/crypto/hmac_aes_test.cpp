#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "crypto/aes.h"
#include "crypto/hmac.h"

namespace morva::crypto {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Digests from `openssl dgst -sha1 -hmac`.
TEST(HmacSha1Test, MatchesReferenceDigests) {
  const struct {
    std::string key, data, hex;
  } cases[] = {
      {"key", "hello", "b34ceac4516ff23a143e61d79d0fa7a4fbe5f266"},
      {"key", "", "f42bb0eeb018ebbd4597ae7213711ec60760843f"},
      // A key longer than the SHA-1 block is hashed first; one of exactly a
      // block is used as it is.
      {std::string(100, 'k'), std::string(100, 'a'), "3ea3cfc7d2cefcb76ccbb2221f5deb3b2edf2256"},
      {std::string(64, 'k'), "hello", "53bdb500885597e532d5aead7ca66c39959e6648"},
      {std::string(65, 'k'), "hello", "82cb564ce593860b4d44cb86b1f35f320b1158e3"},
  };
  for (const auto& c : cases) {
    auto sum = HmacSha1Sum(c.key, c.data);
    ASSERT_FALSE(sum.err) << sum.err.Text();
    EXPECT_EQ(Hex(*sum), c.hex);
  }
}

TEST(HmacSha1Test, IncrementalWritesEqualOneShot) {
  HmacSha1 mac("key");
  mac.Write("he");
  mac.Write("");
  mac.Write("llo");
  auto sum = mac.Sum();
  ASSERT_FALSE(sum.err);
  EXPECT_EQ(Hex(*sum), "b34ceac4516ff23a143e61d79d0fa7a4fbe5f266");
  EXPECT_TRUE(mac.Sum().err) << "a second sum must not pass for a digest";
}

TEST(Aes128Test, MatchesReferenceBlock) {
  // The AES-128 example of FIPS-197, appendix C.1.
  const std::string key("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
  const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  auto cipher = Aes128::New(key);
  ASSERT_FALSE(cipher.err) << cipher.err.Text();
  uint8_t block[16];
  cipher->EncryptBlock(plain, block);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(block), 16)),
            "69c4e0d86a7b0430d8cdb78070b4c55a");
  cipher->DecryptBlock(block, block);  // in place
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 16),
            std::string(reinterpret_cast<const char*>(plain), 16));
}

TEST(Aes128Test, BlocksAreIndependent) {
  // `openssl enc -aes-128-ecb -nopad` of "abcdefghijklmnop" under an ASCII key;
  // the same block twice must give the same ciphertext twice (no chaining).
  auto cipher = Aes128::New("Hm3RbZt8NwQx5Lcy");
  ASSERT_FALSE(cipher.err);
  const auto* plain = reinterpret_cast<const uint8_t*>("abcdefghijklmnop");
  for (int i = 0; i < 2; ++i) {
    uint8_t block[16];
    cipher->EncryptBlock(plain, block);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(block), 16)),
              "f1ddac00b0503e27d043959073429ae3");
  }
}

TEST(Aes128Test, RejectsKeysOfOtherSizes) {
  for (const char* key : {"", "short", "seventeen bytes!!"}) {
    EXPECT_TRUE(Aes128::New(key).err) << key;
  }
}

}  // namespace
}  // namespace morva::crypto
