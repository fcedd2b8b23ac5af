#include "record_json.h"

#include <gtest/gtest.h>

#include "router.h"

namespace morva::zarnlocal {
namespace {

TEST(TimeTextTest, FormatsAndParsesRfc3339) {
  const struct {
    std::string text;
    int offset;
    std::string formatted;
  } cases[] = {
      {"2017-06-01T08:00:00Z", 0, "2017-06-01T08:00:00Z"},
      {"2017-06-01T08:00:00.5Z", 0, "2017-06-01T08:00:00.5Z"},
      {"2017-06-01T08:00:00.123456789Z", 0, "2017-06-01T08:00:00.123456789Z"},
      {"2017-06-01T16:00:00+08:00", 0, "2017-06-01T08:00:00Z"},
      {"2017-06-01T08:00:00Z", 480, "2017-06-01T16:00:00+08:00"},
      {"2017-01-01T00:30:00Z", -60, "2016-12-31T23:30:00-01:00"},
      {"1969-12-31T23:59:59.75Z", 0, "1969-12-31T23:59:59.75Z"},
      {"2016-02-29T12:00:00Z", 0, "2016-02-29T12:00:00Z"},
  };
  for (const auto& c : cases) {
    auto t = ParseTime(c.text);
    ASSERT_FALSE(t.err) << c.text;
    EXPECT_EQ(FormatTime(t.value, c.offset), c.formatted) << c.text;
  }
  EXPECT_EQ(ParseTime("1970-01-01T00:00:01Z").value, 1'000'000'000);
  EXPECT_EQ(FormatTimeMillis(1496304000005, 0), "2017-06-01T08:00:00.005Z");
  EXPECT_EQ(FormatTimeMillis(-1, 0), "1969-12-31T23:59:59.999Z");
  for (const char* bad :
       {"", "2017-06-01", "2017-06-01 08:00:00Z", "2017-13-01T08:00:00Z", "2017-06-01T08:00:00",
        "2017-06-01T08:00:00.Z", "2017-06-01T08:00:00+0800"}) {
    EXPECT_TRUE(ParseTime(bad).err) << bad;
  }
}

TEST(TimeTextTest, WritesAFixedNumberOfFractionDigits) {
  const Nanos half = ParseTime("2017-06-01T08:00:00.5Z").value;
  const Nanos whole = ParseTime("2017-06-01T08:00:00Z").value;
  const struct {
    Nanos t;
    int digits;
    std::string formatted;
  } cases[] = {
      {half, 0, "2017-06-01T08:00:00Z"},
      {half, 3, "2017-06-01T08:00:00.500Z"},
      {whole, 3, "2017-06-01T08:00:00.000Z"},
      {half + 123456789, 9, "2017-06-01T08:00:00.623456789Z"},
      {half, 12, "2017-06-01T08:00:00.500000000000Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTime(c.t, 0, c.digits), c.formatted) << c.digits;
  EXPECT_EQ(FormatTime(whole, 480, 2), "2017-06-01T16:00:00.00+08:00");
}

TEST(ReadNumberTest, TakesOnlyWholeNumbersInRange) {
  const struct {
    std::string json;
    bool ok;
    uint32_t value;
  } cases[] = {
      {R"({"n":0})", true, 0},
      {R"({"n":4294967295})", true, 4294967295u},
      {R"({"n":4294967296})", false, 0},
      {R"({"n":-1})", false, 0},
      {R"({"n":1.0})", false, 0},
      {R"({"n":"1"})", false, 0},
      {R"({"n":true})", false, 0},
      {R"({"n":null})", true, 7},  // left unchanged
      {R"({})", true, 7},
      {R"({"N":3})", true, 3},
  };
  for (const auto& c : cases) {
    auto obj = ParseObject(c.json);
    ASSERT_FALSE(obj.err) << c.json;
    uint32_t n = 7;
    auto err = ReadU32(obj.value, "n", n);
    EXPECT_EQ(!err, c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(n, c.value) << c.json;
    }
  }
  int32_t i = 0;
  EXPECT_TRUE(ReadI32(ParseObject(R"({"h":-2147483649})").value, "h", i));
  EXPECT_FALSE(ReadI32(ParseObject(R"({"h":-2147483648})").value, "h", i));
  EXPECT_EQ(i, INT32_MIN);
}

TEST(ReadNumberTest, ExactNameWinsOverOtherLetterCase) {
  auto obj = ParseObject(R"({"Name":"folded","name":"exact"})");
  std::string s;
  ASSERT_FALSE(ReadString(obj.value, "name", s));
  EXPECT_EQ(s, "exact");
}

TEST(QueryTest, DecodesFormEscapes) {
  auto q = ParseQuery("keyword=a+b%26c%2F&empty=&k=1&k=2&bare");
  ASSERT_FALSE(q.err);
  EXPECT_EQ(q.value["keyword"], "a b&c/");
  EXPECT_EQ(q.value["empty"], "");
  EXPECT_EQ(q.value["k"], "1");
  EXPECT_EQ(q.value.count("bare"), 1u);
  EXPECT_EQ(PercentDecode("a+b%41", false).value, "a+bA");  // paths keep "+"
  for (const char* bad : {"%", "%4", "%G1", "a%zz"})
    EXPECT_TRUE(PercentDecode(bad, false).err) << bad;
}

}  // namespace
}  // namespace morva::zarnlocal
