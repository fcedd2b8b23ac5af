#include "base/base64.h"

#include <gtest/gtest.h>

namespace morva {
namespace {

struct Case {
  std::string data;
  std::string std, url, rawStd, rawUrl;
};

// "\xfb\xff\xfe" uses both bytes 62 and 63, where the alphabets differ.
const Case kCases[] = {
    {"", "", "", "", ""},
    {"f", "Zg==", "Zg==", "Zg", "Zg"},
    {"fo", "Zm8=", "Zm8=", "Zm8", "Zm8"},
    {"foo", "Zm9v", "Zm9v", "Zm9v", "Zm9v"},
    {"\xfb\xff\xfe", "+//+", "-__-", "+//+", "-__-"},
    {"\xfb\xff", "+/8=", "-_8=", "+/8", "-_8"},
};

TEST(Base64Test, EncodesAndDecodesEveryForm) {
  for (const auto& c : kCases) {
    const std::pair<Base64Encoding, const std::string*> forms[] = {
        {kStdEncoding, &c.std},
        {kURLEncoding, &c.url},
        {kRawStdEncoding, &c.rawStd},
        {kRawURLEncoding, &c.rawUrl},
    };
    for (const auto& [enc, want] : forms) {
      EXPECT_EQ(Base64Encode(enc, c.data), *want) << *want;
      auto back = Base64Decode(enc, *want);
      ASSERT_FALSE(back.err) << *want << ": " << back.err.Text();
      EXPECT_EQ(*back, c.data) << *want;
    }
  }
}

TEST(Base64Test, DecodesBinaryWithZeroBytes) {
  std::string data("\0\x01\0\xff\0", 5);
  auto back = Base64Decode(kStdEncoding, Base64Encode(kStdEncoding, data));
  ASSERT_FALSE(back.err);
  EXPECT_EQ(*back, data);
}

TEST(Base64Test, RejectsMalformedText) {
  const std::pair<Base64Encoding, std::string> bad[] = {
      {kStdEncoding, "Zg"},        // padding missing
      {kStdEncoding, "Zg="},       // padding short
      {kStdEncoding, "Zg==="},     // padding long
      {kStdEncoding, "-__-"},      // URL alphabet in the standard form
      {kURLEncoding, "+//+"},      // standard alphabet in the URL form
      {kRawURLEncoding, "Zg=="},   // padding in a raw form
      {kRawStdEncoding, "Zm9vY"},  // a lone sixth bit group
      {kStdEncoding, "Zm 9v"},     // white space
      {kStdEncoding, "Z=g="},      // padding inside
  };
  for (const auto& [enc, text] : bad) {
    EXPECT_TRUE(Base64Decode(enc, text).err) << text;
  }
}

}  // namespace
}  // namespace morva
