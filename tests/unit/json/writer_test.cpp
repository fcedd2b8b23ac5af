#include "json/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace morva::json {
namespace {

std::string Quoted(std::string_view text) {
  std::string out;
  AppendQuoted(out, text);
  return out;
}

// The escaping rules one byte at a time, as plainly as they can be put:
// what the quoting, which copies whole runs of bytes, must match.
std::string SlowQuoted(std::string_view text) {
  auto u = [](unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", code);
    return std::string(buf);
  };
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = byte(i);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n' || c == '\r' || c == '\t') {
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
        out += u(c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    bool valid = c < 0xF5 && len != 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) valid = (byte(i + k) & 0xC0) == 0x80;
    uint32_t code = valid ? c & (0x7F >> len) : 0;
    for (size_t k = 1; valid && k < len; ++k) code = code << 6 | (byte(i + k) & 0x3F);
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= least[len] && code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000);
    if (!valid) {
      out += u(0xFFFD);
      ++i;
    } else if (code == 0x2028 || code == 0x2029) {
      out += u(code);
      i += len;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out + "\"";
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

TEST(JsonWriter, AClearedWriterStartsAfresh) {
  Writer w;
  w.BeginArray().BeginObject().Key("a").String(std::string(300, '<'));  // left open
  w.Clear();
  w.BeginObject().Key("b").BeginArray().Int(1).EndArray().Key("c").Null().EndObject();
  EXPECT_EQ(w.str(), R"({"b":[1],"c":null})");
  w.Clear();
  w.String("x").String("y");  // top-level values take no commas
  EXPECT_EQ(w.Take(), R"("x""y")");
  w.Double(0.5);
  EXPECT_EQ(w.str(), "0.5");
}

// A writer with a sink writes the same text as one held whole, in pieces
// no larger than its room unless a single text needs more: many small
// values, texts longer than a piece of the quoting, escapes and numbers
// across the pieces' edges.
TEST(JsonWriter, ASinkGetsTheWholeTextInBoundedPieces) {
  std::vector<std::string> pieces;
  auto sink = [&pieces](std::string_view text) { pieces.emplace_back(text); };
  Writer streamed{Writer::Sink(sink)};
  Writer whole;
  for (Writer* w : {&streamed, &whole}) {
    w->BeginArray();
    for (int i = 0; i < 20000; ++i) {
      w->BeginObject().PlainKey("id").Int(i).Key("name<").String("a\"b&\n").EndObject();
    }
    w->String(std::string(200000, 'x') + "<" + std::string(100000, '\n'));
    w->Double(0.25).Null().EndArray();
  }
  streamed.Flush();
  std::string joined;
  size_t largest = 0;
  for (const std::string& p : pieces) {
    joined += p;
    largest = std::max(largest, p.size());
  }
  EXPECT_EQ(joined, whole.str());
  EXPECT_GT(pieces.size(), 10u);
  EXPECT_LE(largest, whole.str().size() / 2);
  const size_t handedOn = pieces.size();
  streamed.Flush();  // nothing more to hand on
  EXPECT_EQ(pieces.size(), handedOn);
}

// Pieces that the quoting treats apart from plain bytes, with what the
// reference makes of them.
const std::vector<std::string>& SpecialPieces() {
  static const std::vector<std::string> pieces = {
      "\"",
      "\\",
      "\n",
      "\t",
      std::string(1, '\0'),
      "\x1f",
      "\x7f",
      "<",
      ">",
      "&",
      "\xc3\xa9",          // a two-byte character
      "\xe4\xb8\xad",      // three bytes
      "\xf0\x9f\x98\x80",  // four bytes
      "\xe2\x80\xa8",
      "\xe2\x80\xa9",
      "\xe2\x80\xa7",  // the separators and their neighbour
      "\xff",
      "\x80",
      "\xc0\xaf",
      "\xed\xa0\x80",
      "\xf4\x90\x80\x80",
      "\xe4\xb8",  // a character cut short: invalid at the end of a text too
  };
  return pieces;
}

// One piece at every offset of plain texts of every length around one,
// two and three blocks of sixteen bytes, so that it falls at the start,
// inside, across and at the end of a block, and of a text.
TEST(JsonQuote, EachSpecialPieceAtEveryOffsetMatchesTheByteByByteForm) {
  for (const std::string& piece : SpecialPieces()) {
    for (size_t size = 0; size <= 50; ++size) {
      for (size_t at = 0; at <= size; ++at) {
        const std::string text = std::string(at, 'a') + piece + std::string(size - at, 'b');
        ASSERT_EQ(Quoted(text), SlowQuoted(text))
            << "piece " << testing::PrintToString(piece) << " at " << at << " of " << text.size();
      }
    }
  }
}

// Two pieces at every pair of offsets: the scan starts again right after
// the first, sometimes inside a block whose start it has seen already.
TEST(JsonQuote, TwoSpecialPiecesAtEveryPairOfOffsetsMatchTheByteByByteForm) {
  const std::string pieces[] = {"<", "\xc3\xa9", "\xe2\x80\xa9", "\xff"};
  for (size_t size : {6, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33}) {
    for (const std::string& first : pieces) {
      for (const std::string& second : pieces) {
        for (size_t i = 0; i <= size; ++i) {
          for (size_t j = i; j <= size; ++j) {
            std::string text(size, 'x');
            text.insert(j, second);
            text.insert(i, first);
            ASSERT_EQ(Quoted(text), SlowQuoted(text)) << testing::PrintToString(text);
          }
        }
      }
    }
  }
}

TEST(JsonQuote, EveryByteValueAloneAndAmongPlainBytesMatchesTheByteByByteForm) {
  for (int b = 0; b < 256; ++b) {
    const std::string alone(1, static_cast<char>(b));
    EXPECT_EQ(Quoted(alone), SlowQuoted(alone)) << b;
    for (size_t at : {0, 5, 15, 16, 17, 30}) {
      std::string text(31, 'z');
      text[at] = static_cast<char>(b);
      EXPECT_EQ(Quoted(text), SlowQuoted(text)) << b << " at " << at;
    }
  }
}

// Texts drawn from plain bytes and the special pieces, of many lengths: a
// check over mixtures the tables above do not list.
TEST(JsonQuote, MixedTextsMatchTheByteByByteForm) {
  std::mt19937 random(20170301);
  const auto& pieces = SpecialPieces();
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    const size_t parts = random() % 40;
    for (size_t k = 0; k < parts; ++k) {
      if (random() % 3 == 0) {
        text += pieces[random() % pieces.size()];
      } else {
        text.append(random() % 20, static_cast<char>('A' + random() % 26));
      }
    }
    ASSERT_EQ(Quoted(text), SlowQuoted(text)) << testing::PrintToString(text);
  }
}

// Long texts are escaped in pieces of 64 KiB: a character across the end
// of a piece stays whole, and bytes that are no character stay apart.
TEST(JsonQuote, LongTextsMatchTheByteByByteFormAcrossTheirPieces) {
  const std::string pieces[] = {"\xc3\xa9", "\xf0\x9f\x98\x80",     "\xe2\x80\xa8",
                                "\xe4\xb8", "\x80\x80\x80\x80\x80", "<"};
  for (const size_t boundary : {size_t{64} * 1024, size_t{128} * 1024}) {
    for (const std::string& piece : pieces) {
      for (size_t at = boundary - 6; at <= boundary + 2; ++at) {
        const std::string text = std::string(at, 'a') + piece + std::string(40, 'b');
        ASSERT_EQ(Quoted(text), SlowQuoted(text)) << testing::PrintToString(piece) << " at " << at;
      }
    }
  }
}

// The writer makes its own room for a text: one long enough to outgrow
// it, every byte escaped, after other values.
TEST(JsonQuote, TheWriterQuotesAsAppendQuotedDoes) {
  const std::string text = std::string(5000, '&') + "\xe2\x80\xa8" + std::string(70, '\x01');
  Writer w;
  w.BeginArray().String("a").String(text).EndArray();
  EXPECT_EQ(w.str(), "[\"a\"," + SlowQuoted(text) + "]");
}

}  // namespace
}  // namespace morva::json
