#include "json/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/io.h"
#include "json/utf8.h"
#include "unit/json/arrival.h"

#if defined(MORVA_HAVE_NLOHMANN_JSON)
#include <nlohmann/json.hpp>
#endif

namespace morva::json {
namespace {

using testing::Arrival;

// Reads text without taking anything from it: every value is still checked.
Error Check(std::string_view text) {
  return Read(text, [](Value&) { return Error(); });
}

const char* const kWellFormed[] = {
    "{}",
    "[]",
    " \t\r\n[ 1 , -0.5e+3 , 0 , 1E9 , true , false , null , \"\" ] \n",
    R"({"a":{"b":[[],{}]},"c":"\u00e9\uD83D\uDE00\"\\\/\b\f\n\r\t"})",
    "\"a top-level string\"",
    "-12.25",
    "null",
    "\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\"",  // two-, three- and four-byte characters
    R"([{"k":"v"},{"k":"v"},{"k":"v"},{"k":"v"},{"k":"v"},{"k":"v"}])",
};

struct Case {
  std::string text;
  std::string error;
};
const Case kMalformed[] = {
    {"", "unexpected end of JSON input"},
    {"  \n", "unexpected end of JSON input"},
    {R"({"a":1)", "unexpected end of JSON input"},
    {R"(["abc)", "unexpected end of JSON input"},
    {R"(["a\u12)", "unexpected end of JSON input"},
    {"tru", "unexpected end of JSON input"},
    {"[1,]", "json: invalid character ']' looking for beginning of value"},
    {"[1 2]", "json: invalid character '2' after array element"},
    {R"({"a" 1})", "json: invalid character '1' after object key"},
    {R"({"a":1 "b":2})", "json: invalid character '\"' after object key:value pair"},
    {R"({a:1})", "json: invalid character 'a' looking for beginning of object key string"},
    {R"({"a":1,})", "json: invalid character '}' looking for beginning of object key string"},
    {"{} {}", "json: invalid character '{' after top-level value"},
    {"[] x", "json: invalid character 'x' after top-level value"},
    {"[nul]", "json: invalid character ']' in literal"},
    {"[True]", "json: invalid character 'T' looking for beginning of value"},
    {"[01]", "json: invalid number literal 01"},
    {"[1.]", "json: invalid number literal 1."},
    {"[-]", "json: invalid number literal -"},
    {"[1e+]", "json: invalid number literal 1e+"},
    {"[+1]", "json: invalid character '+' looking for beginning of value"},
    {"[\"tab\there\"]", "json: invalid character '\\x09' in string literal"},
    {R"(["\x"])", "json: invalid character 'x' in string escape code"},
    {R"(["\u12G4"])", "json: invalid character 'G' in string escape code"},
    {"[\"\xff\xc3", "unexpected end of JSON input"},
    {"\xef\xbb\xbf{}", "json: invalid character '\\xef' looking for beginning of value"},
    // Members nobody reads are checked all the same.
    {R"({"skipped":[1,{"x":[}]})", "json: invalid character '}' looking for beginning of value"},
    {R"({"skipped":"a\qb"})", "json: invalid character 'q' in string escape code"},
};

TEST(Reader, AcceptsEveryFormOfValue) {
  for (const char* text : kWellFormed) EXPECT_FALSE(Check(text)) << text;
}

TEST(Reader, RefusesMalformedTextsWithTheirFault) {
  for (const Case& c : kMalformed) EXPECT_EQ(Check(c.text).Text(), c.error) << c.text;
}

// Reads text as it arrives chunk bytes at a time, into pieces of piece
// bytes: with small pieces nearly every token is cut by the end of one.
Error CheckArriving(std::string_view text, size_t chunk, size_t piece = 1 << 16,
                    AfterValue after = AfterValue::kEnd) {
  Document document(Document::Growth{piece, piece});
  document.Reserve(piece);
  Arrival arrival(text, chunk);
  return ReadArriving(
      document, nullptr, arrival, [](Value&) { return Error(); }, after);
}

// Every token cut at every place by the end of what has arrived so far,
// and by the end of the piece it arrives in.
TEST(Reader, ReadsTextsWhileTheyArriveAsIfTheyWereWhole) {
  std::vector<std::string> texts(std::begin(kWellFormed), std::end(kWellFormed));
  for (const Case& c : kMalformed) texts.push_back(c.text);
  for (const std::string& text : texts) {
    for (size_t chunk : {1, 2, 3, 5, 16, 1000}) {
      for (size_t piece : {1, 2, 3, 7, 1 << 16}) {
        EXPECT_EQ(CheckArriving(text, chunk, piece).Text(), Check(text).Text())
            << text << " by " << chunk << " into " << piece;
      }
    }
  }
}

// As a stream decoder reads the answer of a call: the first value, and not
// a byte past it.
TEST(Reader, AnArrivingTextCanEndAtItsFirstValue) {
  struct Row {
    std::string text;
    std::string error;
    size_t read;  // bytes asked for by the reader
  } rows[] = {
      {R"([{"name":"tj"}] xx)", "", 15},
      {"{} {}", "", 2},
      {R"("a" "b")", "", 3},
      {"  [1,\n2]\n", "", 8},
      // A number ends where something else starts.
      {"12 x", "", 3},
      {"12", "", 2},
      {"", "EOF", 0},
      {" \r\n\t", "EOF", 4},
      {"[1,", "unexpected end of JSON input", 3},
      {"x [1]", "json: invalid character 'x' looking for beginning of value", 1},
  };
  for (Row& row : rows) {
    for (size_t piece : {1, 64}) {
      Document document(Document::Growth{piece, piece});
      document.Reserve(piece);
      Arrival arrival(row.text, 1);
      Error err = ReadArriving(
          document, nullptr, arrival, [](Value&) { return Error(); }, AfterValue::kLeft);
      EXPECT_EQ(err.Text(), row.error) << row.text;
      EXPECT_EQ(arrival.given(), row.read) << row.text;
    }
  }
}

TEST(Reader, TextThatStopsArrivingFailsWithItsReason) {
  Document document;
  document.Reserve(100);
  int calls = 0;
  auto failing = [&](char* to, size_t) -> Result<size_t> {
    if (calls++ > 0) return Result<size_t>(0, NewError("connection reset"));
    std::string_view("[1,").copy(to, 3);
    return size_t{3};
  };
  for (AfterValue after : {AfterValue::kEnd, AfterValue::kLeft}) {
    calls = 0;
    Document text;
    text.Reserve(100);
    EXPECT_EQ(ReadArriving(
                  text, nullptr, failing, [](Value&) { return Error(); }, after)
                  .Text(),
              "connection reset");
  }
  // A source that hands over nothing, and never says why, is given up on.
  Document stalled;
  stalled.Reserve(100);
  calls = 0;
  auto nothing = [&](char*, size_t) -> Result<size_t> {
    ++calls;
    return size_t{0};
  };
  EXPECT_EQ(ReadArriving(
                stalled, nullptr, nothing, [](Value&) { return Error(); }, AfterValue::kEnd)
                .Text(),
            "unexpected end of JSON input");
  EXPECT_EQ(calls, 100);
}

TEST(Reader, RefusesNestingBeyondTheLimitWithoutExhaustingTheStack) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_FALSE(Check(nested(kMaxDepth)));
  EXPECT_EQ(Check(nested(kMaxDepth + 1)).Text(), "json: exceeded max depth");
  EXPECT_EQ(Check(std::string(1'000'000, '[')).Text(), "json: exceeded max depth");
}

TEST(Reader, HandsOutValuesInDocumentOrder) {
  std::vector<std::string> seen;
  Error err = Read(R"({"k\u0041":[1,"two",{"x":null}],"n":-3.5e2,"b":true})", [&](Value& root) {
    return root.ForEachMember([&](std::string_view key, Value& v) -> Error {
      seen.emplace_back(key);
      if (key == "n") {
        double n = 0;
        if (Error e = v.ReadDouble(n)) return e;
        seen.push_back(std::to_string(static_cast<int>(n)) + " " + std::string(*v.NumberText()));
      }
      if (key != "kA") return {};
      return v.ForEachElement([&](Value& e) -> Error {
        seen.emplace_back(KindName(e.kind()));
        return {};
      });
    });
  });
  ASSERT_FALSE(err);
  EXPECT_EQ(seen, (std::vector<std::string>{"kA", "number", "string", "object", "n", "-350 -3.5e2",
                                            "b"}));
}

TEST(Reader, AContainerIsReadOnce) {
  Error err = Read("[[1],[2]]", [](Value& root) {
    return root.ForEachElement([](Value& e) -> Error {
      if (Error first = e.ForEachElement([](Value&) { return Error(); })) return first;
      return e.ForEachElement([](Value&) { return Error(); });
    });
  });
  EXPECT_EQ(err.Text(), "json: value read out of order");
  err = Read("[1]",
             [](Value& root) { return root.ForEachMember([](auto, Value&) { return Error(); }); });
  EXPECT_EQ(err.Text(), "json: cannot read array as object");
}

// Escaped strings are unescaped where they stand, so that every text views
// the document; the bytes they leave behind do not disturb what follows,
// and the value reads the same when it is read again.
TEST(Reader, TextsViewTheDocumentAndAreUnescapedInPlace) {
  const struct {
    const char *inside, *read;
  } rows[] = {
      {"plain", "plain"},
      {R"(esc\naped)", "esc\naped"},
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {R"(\u00e9\u4e2d and \ud83d\ude00)", "\u00e9\u4e2d and \U0001F600"},
      {R"(lone \ud800 and \udc00x)", "lone \uFFFD and \uFFFDx"},
      {R"(\\u0041)", "\\u0041"},  // an escaped backslash, then letters
  };
  for (const auto& row : rows) {
    const std::string text = std::string(R"([")") + row.inside + R"(","after"])";
    auto document = std::make_shared<Document>(text);
    TextStore store(document);
    std::vector<std::string_view> texts;
    std::string again;
    ASSERT_FALSE(ReadDocument(*document, &store, [&](Value& root) {
      return root.ForEachElement([&](Value& e) -> Error {
        if (Error err = e.ReadText(texts.emplace_back())) return err;
        return e.ReadString(again);
      });
    })) << text;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], row.read) << text;
    EXPECT_EQ(texts[0].data(), document->text().data() + 2) << text;
    EXPECT_EQ(texts[1], "after") << text;
    EXPECT_EQ(again, "after");
  }
  // A string read as a copy first still reads as its view after.
  auto document = std::make_shared<Document>(R"(["a\tb"])");
  TextStore store(document);
  std::string copy;
  std::string_view view;
  ASSERT_FALSE(ReadDocument(*document, &store, [&](Value& root) {
    return root.ForEachElement([&](Value& e) -> Error {
      if (Error err = e.ReadString(copy)) return err;
      return e.ReadText(view);
    });
  }));
  EXPECT_EQ(copy, "a\tb");
  EXPECT_EQ(view, "a\tb");
}

// Texts viewed in the pieces of an arriving text stay as they were while
// later pieces come, and long ones are carried whole from piece to piece;
// with a store of copies every piece but the last is let go.
TEST(Reader, ViewsOfAnArrivingTextOutliveTheGrowthOfItsPieces) {
  std::vector<std::string> want;
  std::string text = "[";
  for (int i = 0; i < 300; ++i) {
    want.push_back(std::string(static_cast<size_t>(i * 7 % 97), static_cast<char>('a' + i % 26)) +
                   std::to_string(i));
    text += (i ? ",\"" : "\"") + want.back() + "\"";
  }
  text += "]";
  for (bool copies : {false, true}) {
    for (size_t piece : {1, 5, 64, 1 << 16}) {
      auto document = std::make_shared<Document>(Document::Growth{piece, piece});
      document->Reserve(piece);
      auto store = copies ? std::make_unique<TextStore>() : std::make_unique<TextStore>(document);
      std::vector<std::string_view> texts;
      Arrival arrival(text, 13);
      ASSERT_FALSE(ReadArriving(
          *document, store.get(), arrival,
          [&](Value& root) {
            return root.ForEachElement(
                [&](Value& e) -> Error { return e.ReadText(texts.emplace_back()); });
          },
          AfterValue::kEnd));
      ASSERT_EQ(texts.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(texts[i], want[i]) << i << " into " << piece;
      EXPECT_EQ(document->size(), text.size());
      if (copies) {
        EXPECT_EQ(document->pieces(), 1u);
      } else if (piece < 64) {
        EXPECT_GT(document->pieces(), 10u);
      }
    }
  }
}

// Bytes that begin no whole character are read one U+FFFD each, as Go's
// decoder reads them, wherever the string is and however it is read.
TEST(Reader, ReadsBytesThatAreNotUtf8AsReplacementCharacters) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  const struct {
    std::string inside, read;
  } rows[] = {
      {"a\xff"
       "b",
       "a" + r + "b"},
      {"\xc3", r},                                   // cut by the closing quote
      {"\xe2\x82x", r + r + "x"},                    // cut by a character
      {"\xf0\x9f\x98", r + r + r},                   // three of four bytes
      {"\xe0\x80\xaf", r + r + r},                   // overlong
      {"\xed\xa0\x80", r + r + r},                   // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},           // above U+10FFFF
      {"\xe2\x82\xac\x80", "\xe2\x82\xac" + r},      // a stray continuation byte
      {"\xc3\\n\\u00e9\xa9", r + "\n\xc3\xa9" + r},  // beside escapes
      {r + "\xc3\xa9", r + "\xc3\xa9"},              // whole characters stay
  };
  for (const auto& row : rows) {
    const std::string text = "{\"k" + row.inside + "\":[\"" + row.inside + "\"]}";
    std::string key, copy;
    std::string_view view;
    auto read = [&](Value& root) {
      return root.ForEachMember([&](std::string_view k, Value& list) {
        key = k;
        return list.ForEachElement([&](Value& e) -> Error {
          if (Error err = e.ReadString(copy)) return err;
          return e.ReadText(view);
        });
      });
    };
    for (size_t chunk : {1, 2, 1000}) {
      for (bool copies : {false, true}) {
        auto document = std::make_shared<Document>(Document::Growth{chunk, chunk});
        document->Reserve(chunk);
        auto store = copies ? std::make_unique<TextStore>() : std::make_unique<TextStore>(document);
        Arrival arrival(text, chunk);
        ASSERT_FALSE(ReadArriving(*document, store.get(), arrival, read, AfterValue::kEnd)) << text;
        EXPECT_EQ(key, "k" + row.read) << text;
        EXPECT_EQ(copy, row.read) << text;
        EXPECT_EQ(view, row.read) << text;
      }
    }
  }
}

#if defined(MORVA_HAVE_NLOHMANN_JSON)
// Whether the other parser finds text well-formed; nothing for a text
// holding a number too large for a double, which it refuses to hold
// (before looking further) and the reader keeps as text.
std::optional<bool> TheyAccept(const std::string& text) {
  try {
    return !nlohmann::json::parse(text).is_discarded();
  } catch (const nlohmann::json::out_of_range&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// Damaged variants of a text using every construct, each accepted or
// refused as an independent parser does. That parser refuses bytes that
// are not UTF-8, which ours reads as U+FFFD: it is given the text with
// them so replaced. (Lone surrogates in \u escapes, which it refuses and
// ours reads as U+FFFD, cannot arise from these edits.)
TEST(Reader, AgreesWithAnIndependentParserOnDamagedTexts) {
  const std::string seed =
      R"({"records":[{"instance_id":"i-1","message":"GET /a?b=1 \"q\"\t\u00e9 )"
      "\xe4\xb8\xad"
      R"(","n":[0,-1.5e-3,12,true,false,null]},{"e":{},"a":[[],[{}]]}],"x":"\u20AC"})";
  ASSERT_FALSE(Check(seed));
  ASSERT_EQ(TheyAccept(seed), true);
  const std::string alphabet = "{}[],:\"\\ 0123456789.-+eEtrufalsn\t\n\xc3\xa9\xff\x01u";
  std::mt19937 random(12345);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  int refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = seed;
    for (int edits = 1 + static_cast<int>(pick(3)); edits > 0; --edits) {
      const size_t at = pick(text.size());
      const char c = alphabet[pick(alphabet.size())];
      switch (pick(3)) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          text.erase(at, 1 + pick(4));
      }
      if (text.empty()) text = "[";
    }
    std::string mended = text;
    MendUtf8(mended);
    const std::optional<bool> theirs = TheyAccept(mended);
    if (!theirs) continue;
    const bool ours = !Check(text);
    ASSERT_EQ(ours, *theirs) << text;
    ASSERT_EQ(!CheckArriving(text, 1 + round % 7, 1 + round % 5), ours) << text;
    refused += ours ? 0 : 1;
  }
  EXPECT_GT(refused, 10000);  // most damage is found
}
#endif

}  // namespace
}  // namespace morva::json
