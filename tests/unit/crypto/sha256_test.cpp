#include "crypto/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace morva::crypto {
namespace {

// Digests from sha256sum; the million a's are FIPS 180's long example.
TEST(Sha256Test, MatchesReferenceDigests) {
  const struct {
    std::string data, hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"default", "37a8eec1ce19687d132fe29051dca629d164e2c4958ba141d5f4133a33f0688f"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    auto hex = Sha256Hex(c.data);
    ASSERT_FALSE(hex.err) << hex.err.Text();
    EXPECT_EQ(*hex, c.hex) << c.data.substr(0, 10);
    EXPECT_EQ(Sha256Sum(c.data)->size(), kSha256Size);
  }
}

}  // namespace
}  // namespace morva::crypto
