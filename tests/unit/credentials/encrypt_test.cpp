#include "credentials/encrypt.h"

#include <gtest/gtest.h>

#include "credentials/error_info.h"

namespace morva::credentials {
namespace {

constexpr char kDefaultKey[] = "Hm3RbZt8NwQx5Lcy";

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

TEST(Pkcs7, AlwaysAddsOneToSixteenBytes) {
  EXPECT_EQ(pkcs7Pad("0123456789"), "0123456789" + std::string(6, '\x06'));
  EXPECT_EQ(pkcs7Pad("0123456789abcdef"), "0123456789abcdef" + std::string(16, '\x10'));
  EXPECT_EQ(pkcs7Pad(""), std::string(16, '\x10'));
  EXPECT_EQ(pkcs7Pad("0123456789abcde"), "0123456789abcde\x01");
}

// Expected bytes from `openssl enc -aes-128-ecb -K <hex of the default key>`.
TEST(Encrypt, MatchesIndependentVectorsBlockByBlock) {
  struct Case {
    const char* plain;
    const char* hex;
  } cases[] = {
      {"0123456789", "369789e39ee54496b795acee49474604"},
      {"0123456789abcdef", "a9500ef99d339490ddc96e6b01c2decd2d3f98b4482840ae1a291c2d5112ed29"},
      {"", "2d3f98b4482840ae1a291c2d5112ed29"},
      {R"({"access_key":"AK","secret_key":"SK"})",
       "0141f392b36f3550a5fc858576d77d0cd4cea1e66c2f80a740ade0aceb410339ff9fd27c7eb5a8ecaf23fc1c4"
       "7088ff0"},
  };
  for (const auto& c : cases) {
    Result<std::string> enc = encryptWithKey(kDefaultKey, c.plain);
    ASSERT_FALSE(enc.err);
    EXPECT_EQ(Hex(*enc), c.hex) << c.plain;
    Result<std::string> dec = decryptWithKey(kDefaultKey, Unhex(c.hex));
    ASSERT_FALSE(dec.err);
    EXPECT_EQ(*dec, c.plain);
  }
}

TEST(Decrypt, UnpadsLenientlyAndRejectsWhatCannotBeUnpadded) {
  // Single blocks made with -nopad: the last plain byte is 0 (drops
  // nothing) and '0', a count larger than the data.
  auto zero = decryptWithKey(kDefaultKey, Unhex("ff13ce5b06ede016240c4c217e021b81"));
  ASSERT_FALSE(zero.err);
  EXPECT_EQ(*zero, std::string("0123456789abcde\0", 16));
  for (const std::string& bad : {Unhex("ee32ffdf952834fdfd5e299b57fffc45"), std::string(),
                                 std::string(15, 'x'), std::string(17, 'x')}) {
    auto r = decryptWithKey(kDefaultKey, bad);
    EXPECT_EQ(r.err.Text(), "Need a multiple of the blocksize 16") << Hex(bad);
  }
  EXPECT_TRUE(encryptWithKey("short", "x").err);
}

TEST(Encrypt, BuildKeyRoundTripsAndIsDeterministic) {
  auto a = encrypt("secret");
  auto b = encrypt("secret");
  ASSERT_FALSE(a.err);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->size(), 16u);
  EXPECT_EQ(*decrypt(*a), "secret");
}

TEST(ErrorInfo, KeepsTheCauseTextAndUnwrapsNestedWrappers) {
  Error cause = NewError("disk full");
  Error wrapped = Info(cause, {"Save config failed"});
  EXPECT_EQ(wrapped.Text(), "disk full");
  const auto* info = wrapped.As<ErrorInfo>();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ErrorDetail(), " ==> disk full ~ [Save config failed]");
  EXPECT_EQ(info->LogMessage(),
            "Save config failed failed:\n ==> disk full ~ [Save config failed]");
  Error again = Info(wrapped, {"outer", "more"});
  const auto* outer = again.As<ErrorInfo>();
  EXPECT_TRUE(outer->Cause().Is(cause));
  EXPECT_EQ(outer->ErrorDetail(), " ==> disk full ~ [outer more]");
}

}  // namespace
}  // namespace morva::credentials
