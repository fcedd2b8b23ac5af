#include "json/writer.h"

#include <gtest/gtest.h>

namespace morva::json {
namespace {

std::string Quoted(std::string_view text) {
  std::string out;
  AppendQuoted(out, text);
  return out;
}

TEST(JsonWriter, NestedContainersAreCompactWithCommas) {
  Writer w;
  w.BeginObject().Key("a").Int(-1).Key("b").BeginArray().Uint(2).Bool(true).Null().EndArray();
  w.Key("c").BeginObject().EndObject().Key("d").String("x").EndObject();
  EXPECT_EQ(w.str(), R"({"a":-1,"b":[2,true,null],"c":{},"d":"x"})");
}

TEST(JsonWriter, EscapesAsTheToolWritesThem) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\u4e2d\u6587", "\"\u4e2d\u6587\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"bad\xff", R"("bad\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.in), c.out) << c.in;
}

TEST(JsonWriter, RawValuesTakePartInCommaPlacement) {
  Writer w;
  w.BeginArray().Raw("{}").Raw("[1]").EndArray();
  EXPECT_EQ(w.str(), "[{},[1]]");
}

}  // namespace
}  // namespace morva::json
