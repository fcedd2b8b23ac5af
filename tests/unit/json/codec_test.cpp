#include "json/codec.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "unit/json/arrival.h"
#include "unit/json/scribbling_room.h"

namespace morva::json {
namespace {

struct Inner {
  std::string Path;
  uint32_t Timeout = 0;
  static constexpr auto JsonFields() {
    return Fields(Field("path", &Inner::Path), Field("timeout", &Inner::Timeout));
  }
};

// Covers the member kinds side by side. The order in JsonFields is the order of the output. Paths
// is optional but lacks OmitEmpty, so an unset one is written as null, while Env and Extra
// disappear.
struct Sample {
  std::string Name;
  std::string Desc;
  int32_t Signed = 0;
  uint32_t Unsigned = 0;
  bool Flag = false;
  Inner Check;
  std::optional<std::map<std::string, std::vector<Inner>>> Env;
  std::optional<std::vector<std::string>> Paths;
  std::vector<std::string> Tags;
  std::optional<Inner> Extra;
  Time When;
  static constexpr auto JsonFields() {
    return Fields(Field("name", &Sample::Name), Field("desc", &Sample::Desc, OmitEmpty),
                  Field("signed", &Sample::Signed), Field("unsigned", &Sample::Unsigned),
                  Field("flag", &Sample::Flag), Field("check", &Sample::Check),
                  Field("env", &Sample::Env, OmitEmpty), Field("paths", &Sample::Paths),
                  Field("tags", &Sample::Tags), Field("extra", &Sample::Extra, OmitEmpty),
                  Field("when", &Sample::When));
  }
};

TEST(Codec, WritesMembersInOrderWithTheOmitRules) {
  Sample s;
  // An empty Tags gives [] where an unset Paths gives null, and Check is written in full although
  // its members are all zero.
  EXPECT_EQ(Marshal(s),
            R"({"name":"","signed":0,"unsigned":0,"flag":false,"check":{"path":"","timeout":0},)"
            R"("paths":null,"tags":[],"when":"0001-01-01T00:00:00Z"})");

  s.Name = "<a&b>";
  s.Desc = "d";
  s.Signed = -7;
  s.Unsigned = 4294967295u;
  s.Flag = true;
  s.Env.emplace();  // present but empty: still left out
  s.Paths.emplace();
  s.Extra = Inner{"/h", 3};
  s.When = Time::FromCivil(2017, 6, 1, 8, 0, 0, 500000000, UTCZone());
  EXPECT_EQ(Marshal(s),
            R"({"name":"\u003ca\u0026b\u003e","desc":"d","signed":-7,"unsigned":4294967295,)"
            R"("flag":true,"check":{"path":"","timeout":0},"paths":[],"tags":[],)"
            R"("extra":{"path":"/h","timeout":3},"when":"2017-06-01T08:00:00.5Z"})");
}

// Names that need escapes are escaped as any text is; the others are
// written as they stand.
struct OddNames {
  int32_t A = 1, B = 2, C = 3, D = 4;
  static constexpr auto JsonFields() {
    return Fields(Field("a<b", &OddNames::A), Field("plain_name-1", &OddNames::B),
                  Field("q\"\\", &OddNames::C), Field("caf\xc3\xa9", &OddNames::D));
  }
};

TEST(Codec, MemberNamesAreEscapedOnlyWhereTheyNeedIt) {
  EXPECT_EQ(Marshal(OddNames{}), R"({"a\u003cb":1,"plain_name-1":2,"q\"\\":3,"caf)"
                                 "\xc3\xa9"
                                 R"(":4})");
  EXPECT_TRUE(NeedsNoEscapes("instance_id"));
  for (std::string_view name :
       {"a<b", "a>b", "a&b", "q\"", "b\\", "tab\t", "caf\xc3\xa9", "\x7f"}) {
    EXPECT_FALSE(NeedsNoEscapes(name)) << name;
  }
}

TEST(Codec, MapsAreWrittenInByteOrderOfKeys) {
  // Upper case sorts before lower case in byte order: Z is 0x5A, g is 0x67 and z is 0x7A.
  std::map<std::string, std::vector<Inner>> env{{"z0", {{"a", 1}}}, {"Z", {}}, {"global", {}}};
  EXPECT_EQ(Marshal(env), R"({"Z":[],"global":[],"z0":[{"path":"a","timeout":1}]})");
  EXPECT_EQ(Marshal(std::optional<std::map<std::string, int32_t>>()), "null");
}

TEST(Codec, ReadsBackWhatItWrites) {
  Sample s;
  s.Name = "n\t\"x\"\u4e2d";
  s.Env = {{"global", {{"k", 1}, {"l", 2}}}};
  s.Paths = std::vector<std::string>{"/var/log"};
  s.Tags = {"a", "b"};
  s.When = Time::FromCivil(2017, 6, 1, 16, 0, 0, 0, Zone{8 * 3600, ""});
  Sample back;
  // An Error tests true when something failed, so ASSERT_FALSE demands success here and below.
  ASSERT_FALSE(Unmarshal(Marshal(s), back));
  EXPECT_EQ(back.Name, s.Name);
  // Sample has no operator==, so comparing the two texts stands in for comparing every member.
  EXPECT_EQ(Marshal(back), Marshal(s));
  EXPECT_EQ(back.When.FormatRFC3339(), "2017-06-01T16:00:00+08:00");
}

// Read in pieces of a few bytes, each let go once read past, a record
// comes out as from the whole text: keys of maps are used after their
// values, whose reading moves on to later pieces.
TEST(Codec, RecordsDecodedWhileTheirTextArrivesInPiecesLetGo) {
  Sample s;
  s.Name = "n\t\"x\"\u4e2d";
  // The second key has 28 bytes, more than the largest piece size tried, 8, so it cannot lie
  // within a stretch of that size.
  s.Env = {{"global", {{"k", 1}, {"l", 2}}}, {"z0-a-rather-long-region-name", {{"m", 3}}}};
  s.Paths = std::vector<std::string>{"/var/log", ""};
  s.Tags = {"a", "b"};
  s.Extra = Inner{"/h", 3};
  s.When = Time::FromCivil(2017, 6, 1, 16, 0, 0, 500000000, Zone{8 * 3600, ""});
  const std::string text = Marshal(s);
  for (size_t piece : {1, 2, 3, 5, 8}) {
    Document document(Document::Growth{piece, piece});
    document.Reserve(piece);
    // At most 3 bytes come per call, so the piece sizes 1, 2, 3, 5 and 8 lie below, at and above
    // one delivery.
    testing::Arrival arrival(text, 3);
    Sample back;
    ASSERT_FALSE(ReadArriving(
        document, nullptr, arrival,
        [&](Value& v) { return Codec<Sample>::Decode(v, back, nullptr); }, AfterValue::kEnd));
    EXPECT_EQ(Marshal(back), text) << "pieces of " << piece;
    // A single piece is left at the end, which shows that the earlier ones were let go during the
    // decode.
    EXPECT_EQ(document.pieces(), 1u);
  }
}

TEST(Codec, ReadingIgnoresUnknownsAndFallsBackToCaseInsensitiveNames) {
  Sample s;
  s.Desc = "kept";
  ASSERT_FALSE(Unmarshal(R"({"NAME":"a","other":{"x":[1,{"y":null}]},"Check":{"PATH":"/p"},)"
                         R"("unsigned":5,"\u006eame":"b"})",
                         s));
  EXPECT_EQ(s.Name, "b");  // the later, exact match wins
  EXPECT_EQ(s.Desc, "kept");
  EXPECT_EQ(s.Check.Path, "/p");
  EXPECT_EQ(s.Unsigned, 5u);
}

// What DecodesAsMember says of a name as written is what decoding does
// with it.
TEST(Codec, DecodesAsMemberAgreesWithTheDecoder) {
  struct Case {
    const char* written;
    bool member;
  } cases[] = {
      {"desc", true},
      {"DeSc", true},
      {R"(de\u0073c)", true},
      {R"(\u0044ESC)", true},
      {R"(de\/sc)", false},
      {"descs", false},
      {"des", false},
      {"", false},
      // Folding is ASCII's alone: a long s is no s.
      {R"(de\u017fc)", false},
      {R"(de\u007)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodesAsMember(c.written, "desc"), c.member) << c.written;
    Sample s;
    Error err = Unmarshal(std::string(R"({")") + c.written + R"(":"x"})", s);
    EXPECT_EQ(!err && s.Desc == "x", c.member) << c.written;
  }
}

TEST(Codec, NullEmptiesListsAndOptionalsButKeepsScalars) {
  Sample s;
  s.Name = "n";
  s.Tags = {"t"};
  s.Paths = std::vector<std::string>{};
  s.Extra = Inner{};
  ASSERT_FALSE(Unmarshal(R"({"name":null,"tags":null,"paths":null,"extra":null,"when":null})", s));
  EXPECT_EQ(s.Name, "n");
  EXPECT_TRUE(s.Tags.empty());
  EXPECT_FALSE(s.Paths.has_value());
  EXPECT_FALSE(s.Extra.has_value());
  // Unlike null, an empty list engages the optional, so reading keeps the same difference between
  // null and [] that writing makes.
  ASSERT_FALSE(Unmarshal(R"({"paths":[]})", s));
  ASSERT_TRUE(s.Paths.has_value());
  EXPECT_TRUE(s.Paths->empty());
}

TEST(Codec, IntegerRangesFailTheWholeDecode) {
  // The rows stand at the limits and one past them: 4294967295 fits a uint32 and 4294967296 does
  // not. 1.0 and 1e2 are whole numbers but fail for their spelling. Errors name the member by its
  // dotted path, as in "check.timeout", while 01 is a syntax error and names none.
  struct Case {
    const char* json;
    const char* error;  // empty: decodes
  } cases[] = {
      {R"({"unsigned":4294967295,"signed":-2147483648})", ""},
      {R"({"signed":2147483647})", ""},
      {R"({"unsigned":-1})", R"(json: cannot unmarshal number -1 into "unsigned" (uint32))"},
      {R"({"unsigned":4294967296})",
       R"(json: cannot unmarshal number 4294967296 into "unsigned" (uint32))"},
      {R"({"unsigned":1.0})", R"(json: cannot unmarshal number 1.0 into "unsigned" (uint32))"},
      {R"({"unsigned":1e2})", R"(json: cannot unmarshal number 1e2 into "unsigned" (uint32))"},
      {R"({"signed":2147483648})",
       R"(json: cannot unmarshal number 2147483648 into "signed" (int32))"},
      {R"({"signed":-2147483649})",
       R"(json: cannot unmarshal number -2147483649 into "signed" (int32))"},
      {R"({"signed":99999999999999999999})",
       R"(json: cannot unmarshal number 99999999999999999999 into "signed" (int32))"},
      {R"({"check":{"timeout":-3}})",
       R"(json: cannot unmarshal number -3 into "check.timeout" (uint32))"},
      {R"({"unsigned":"5"})", R"(json: cannot unmarshal string into "unsigned" (uint32))"},
      {R"({"name":5})", R"(json: cannot unmarshal number 5 into "name" (string))"},
      {R"({"tags":{}})", R"(json: cannot unmarshal object into "tags" (list))"},
      {R"({"check":[]})", R"(json: cannot unmarshal array into "check" (object))"},
      {R"({"flag":1})", R"(json: cannot unmarshal number 1 into "flag" (bool))"},
      {R"({"unsigned":01})", "json: invalid number literal 01"},
  };
  for (const auto& c : cases) {
    Sample s;
    Error err = Unmarshal(c.json, s);
    // No error has an empty text, so one comparison serves both the rows that decode and those
    // that fail.
    EXPECT_EQ(err.Text(), c.error) << c.json;
  }
}

TEST(Codec, TimesKeepTheirOffsetAndBadTimesFail) {
  Sample s;
  ASSERT_FALSE(Unmarshal(R"({"when":"2017-06-01T08:00:00Z"})", s));
  EXPECT_EQ(s.When.String(), "2017-06-01 08:00:00 +0000 UTC");
  // The offset and the fraction must both survive; a conversion to UTC would give 08:00:00.25Z
  // instead.
  ASSERT_FALSE(Unmarshal(R"({"when":"2017-06-01T10:30:00.25+02:30"})", s));
  EXPECT_EQ(Marshal(s.When), R"("2017-06-01T10:30:00.25+02:30")");
  EXPECT_TRUE(Unmarshal(R"({"when":"2017-06-01"})", s));
  EXPECT_TRUE(Unmarshal(R"({"when":0})", s));
}

TEST(Codec, StringsAreUnescaped) {
  std::string out;
  ASSERT_FALSE(Unmarshal(R"("a\"\\\/\b\f\n\r\t\u003c\u4e2d\ud83d\ude00\ud800x")", out));
  EXPECT_EQ(out, "a\"\\/\b\f\n\r\t<\u4e2d\U0001F600\uFFFDx");
  EXPECT_TRUE(Unmarshal(R"("bad \q")", out));
  EXPECT_TRUE(Unmarshal(R"("bad \u12")", out));
  EXPECT_TRUE(Unmarshal("\"raw \x01 control\"", out));
}

TEST(Codec, MalformedDocumentsFail) {
  Sample s;
  // Text after a complete value is an error, be it a second object or a stray letter. "[1]" is
  // valid JSON and fails only because Sample needs an object.
  for (const char* bad : {"", "   ", "{", R"({"name":"a"}{})", R"({"name":"a"} x)", "[1]",
                          R"({"name" "a"})", "nul"}) {
    EXPECT_TRUE(Unmarshal(bad, s)) << bad;
  }
  EXPECT_EQ(Unmarshal("", s).Text(), "unexpected end of JSON input");
  std::string id;
  EXPECT_TRUE(Unmarshal(R"("a","b")", id));
  ASSERT_FALSE(Unmarshal(R"( "exec-1" )", id));
  EXPECT_EQ(id, "exec-1");
  // The value is the whole document, so the error has no member path to name.
  EXPECT_EQ(Unmarshal(R"({"id":1})", id).Text(), "json: cannot unmarshal object into string");
}

TEST(Codec, DocumentsAreReadInPlace) {
  auto document = std::make_shared<const Document>(R"([{"path":"/a","timeout":1},{"path":"/b"}])");
  std::vector<Inner> out;
  ASSERT_FALSE(UnmarshalDocument(document, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].Path, "/b");
  EXPECT_EQ(out[0].Timeout, 1u);
  EXPECT_EQ(document.use_count(), 1);  // copied texts: the document is not kept
}

// Texts as views of the answer, as large log answers hold them.
struct Line {
  std::string_view Text;
  static constexpr auto JsonFields() { return Fields(Field("text", &Line::Text)); }
};
// Texts is absent from JsonFields, so it is neither read nor written as JSON. Decoding stores
// there what keeps the bytes behind the views alive; a Line taken out of Items is valid only while
// some copy of Texts exists.
struct Lines {
  std::vector<Line> Items;
  TextStorePtr Texts;
  static constexpr auto JsonFields() { return Fields(Field("items", &Lines::Items)); }
};

TEST(Codec, ViewsPointIntoTheKeptDocumentEscapedOrNot) {
  const std::string body =
      R"({"items":[{"text":"plain"},{"text":"tab\tand \u00e9 \ud83d\ude00"},{"text":null},{}]})";
  auto document = std::make_shared<const Document>(body);
  const char* begin = document->text().data();
  Lines lines;
  ASSERT_FALSE(UnmarshalDocument(document, lines));
  document.reset();  // the result alone keeps the answer
  ASSERT_EQ(lines.Items.size(), 4u);
  EXPECT_EQ(lines.Items[0].Text, "plain");
  EXPECT_EQ(lines.Items[0].Text.data(), begin + body.find("plain"));
  EXPECT_EQ(lines.Items[1].Text, "tab\tand \u00e9 \U0001F600");
  EXPECT_EQ(lines.Items[1].Text.data(), begin + body.find("tab"));
  EXPECT_EQ(lines.Items[2].Text, "");
  EXPECT_EQ(lines.Items[3].Text, "");
  EXPECT_EQ(Marshal(lines), R"({"items":[{"text":"plain"},{"text":"tab\tand é 😀"},)"
                            R"({"text":""},{"text":""}]})");

  // A copy shares the store; the views outlive the original.
  Lines copy = lines;
  lines = {};
  EXPECT_EQ(copy.Items[1].Text, "tab\tand \u00e9 \U0001F600");

  // Unmarshal of a text copies it into a document of the result's own.
  Lines fromText;
  ASSERT_FALSE(Unmarshal(body, fromText));
  EXPECT_EQ(fromText.Items[0].Text, "plain");
  EXPECT_NE(fromText.Texts, nullptr);
}

// A kept list is the JSON list itself, its elements' texts viewing the
// answer it keeps.
TEST(Codec, AKeptListReadsAndWritesAsTheListItself) {
  const std::string body = R"([{"text":"a\tb"},{"text":"plain"}])";
  KeptList<Line> list;
  ASSERT_FALSE(Unmarshal(body, list));
  ASSERT_EQ(list.Items.size(), 2u);
  ASSERT_NE(list.Texts, nullptr);
  const std::string_view kept = list.Texts->document().text();
  EXPECT_EQ(list.Items[0].Text, "a\tb");
  EXPECT_EQ(list.Items[1].Text.data(), kept.data() + body.find("plain"));
  EXPECT_EQ(Marshal(list), body);
  ASSERT_FALSE(Unmarshal("null", list));
  EXPECT_TRUE(list.Items.empty());
  EXPECT_EQ(Unmarshal(R"({"text":"a"})", list).Text(), "json: cannot unmarshal object into list");
}

TEST(Codec, ViewsNeedAKeptDocument) {
  // A bare vector has no member to hold the document, so decoding refuses rather than leave views
  // of freed text.
  std::vector<Line> loose;
  EXPECT_EQ(Unmarshal(R"([{"text":"a"}])", loose).Text(),
            "json: a text view needs the document kept");
  Lines lines;
  // The second element fails halfway yet counts in the list, and the store is kept despite the
  // error, so the first view can still be read.
  Error err = Unmarshal(R"({"items":[{"text":"a"},{"text":"bad \x"}]})", lines);
  EXPECT_EQ(err.Text(), "json: invalid character 'x' in string escape code");
  ASSERT_EQ(lines.Items.size(), 2u);  // what was read stays readable
  EXPECT_EQ(lines.Items[0].Text, "a");
}

struct Pair {
  std::string_view A;
  std::string_view B;
  static constexpr auto JsonFields() { return Fields(Field("a", &Pair::A), Field("b", &Pair::B)); }
};
struct Pairs {
  std::vector<Pair> Items;
  TextStorePtr Texts;
  static constexpr auto JsonFields() { return Fields(Field("items", &Pairs::Items)); }
};

// Records of texts take the reader's quick way for plain texts in order;
// everything else must come out as the ordinary way has it.
TEST(Codec, RecordsOfTextsReadAsAnyRecord) {
  // Only the first row is two plain texts in order. The others depart from it by swapped,
  // repeated, differently cased or unknown keys, by null, by escapes and by wrong types. Members
  // read before an error keep their values, and the path "items.b" carries no list index.
  struct Case {
    std::string item;
    std::string a, b, error;
  } cases[] = {
      {R"({"a":"1","b":"2"})", "1", "2", ""},
      {R"({"b":"2","a":"1"})", "1", "2", ""},
      {R"({"a":"1","a":"3","b":"2"})", "3", "2", ""},
      {R"({"A":"1","B":"2"})", "1", "2", ""},
      {R"({"c":"9","a":"1","d":{"x":[1]}})", "1", "", ""},
      {R"({"a":null,"b":"2"})", "", "2", ""},
      {R"({"a":"x\ny","b":"\u0041"})", "x\ny", "A", ""},
      {R"({"a":"1","b":5})", "1", "", R"(json: cannot unmarshal number 5 into "items.b" (string))"},
      {R"({"a":["1"]})", "", "", R"(json: cannot unmarshal array into "items.a" (string))"},
  };
  for (const Case& c : cases) {
    Pairs pairs;
    Error err = Unmarshal(R"({"items":[)" + c.item + "]}", pairs);
    EXPECT_EQ(err.Text(), c.error) << c.item;
    ASSERT_EQ(pairs.Items.size(), 1u) << c.item;
    EXPECT_EQ(pairs.Items[0].A, c.a) << c.item;
    EXPECT_EQ(pairs.Items[0].B, c.b) << c.item;
  }
}

// A list that copies its texts reads as one that views its answer, over
// many pieces that are let go as it is read; the copies outlive them.
TEST(Codec, AListOfCopiedTextsReadsAsOneOfViews) {
  const char* const kinds[] = {
      R"({"a":"plain %","b":"2"})", R"({"b":"tab\t%","a":"\u00e9\ud83d\ude00"})",
      R"({"A":"%","B":"folded"})",  R"({"a":null,"b":"% \u0041"})",
      "{\"a\":\"bad \xff %\"}",     R"({"c":{"d":["x"]},"a":"%"})",
      R"({"a":"%","a":"again %"})", R"({})",
  };
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) {
    std::string item = kinds[i % std::size(kinds)];
    const size_t at = item.find('%');
    if (at != std::string::npos) item.replace(at, 1, std::to_string(i));
    text += (i ? "," : "") + item;
  }
  text += "]";
  ASSERT_GT(text.size(), 4 * kPassingPieces.smallest);
  using Copied = KeptList<Pair, TextsIn::kCopies>;
  static_assert(CopiesTexts<Copied> && !CopiesTexts<KeptList<Pair>>);

  KeptList<Pair> viewed;
  ASSERT_FALSE(Unmarshal(text, viewed));
  for (size_t chunk : {size_t{7}, size_t{4096}, size_t{1} << 20}) {
    testing::Arrival arrival(text, chunk);
    Copied copied;
    ASSERT_FALSE(UnmarshalArriving(4096, arrival, copied));
    ASSERT_NE(copied.Texts, nullptr);
    EXPECT_TRUE(copied.Texts->copies());
    ASSERT_EQ(copied.Items.size(), viewed.Items.size());
    for (size_t i = 0; i < viewed.Items.size(); ++i) {
      ASSERT_EQ(copied.Items[i].A, viewed.Items[i].A) << i << " in pieces of " << chunk;
      ASSERT_EQ(copied.Items[i].B, viewed.Items[i].B) << i << " in pieces of " << chunk;
    }
    EXPECT_EQ(Marshal(copied), Marshal(viewed));
  }

  // A broken answer fails as it does when viewed.
  const std::string broken = text.substr(0, text.size() / 2) + R"("\x"])";
  testing::Arrival arrival(broken, 4096);
  Copied copied;
  KeptList<Pair> again;
  const Error err = UnmarshalArriving(4096, arrival, copied);
  EXPECT_TRUE(err);
  EXPECT_EQ(err.Text(), Unmarshal(broken, again).Text());
}

struct Item {
  std::string Name;
  uint32_t N = 0;
  static constexpr auto JsonFields() {
    return Fields(Field("name", &Item::Name), Field("n", &Item::N));
  }
};

// A list of few elements of one size and many much smaller ones, the
// small ones first or last.
std::string MixedList(bool smallFirst) {
  std::string small, large;
  // A small element takes 19 to 22 bytes of text with its comma, a large one 2,018 to 2,020. On a
  // 64-bit system an Item takes 32 bytes or more, so small elements need more room in memory than
  // in the text.
  for (int i = 0; i < 4000; ++i) small += R"({"name":"s","n":)" + std::to_string(i) + "},";
  for (int i = 0; i < 200; ++i) {
    large += R"({"name":")" + std::string(2000, 'L') + R"(","n":)" + std::to_string(i) + "},";
  }
  std::string text = "[" + (smallFirst ? small + large : large + small);
  // Both halves end in a comma, and the last one is turned into the closing bracket.
  text.back() = ']';
  return text;
}

void ExpectMixedList(const std::vector<Item>& items, bool smallFirst) {
  ASSERT_EQ(items.size(), 4200u);
  const size_t firstLarge = smallFirst ? 4000 : 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // N starts from 0 in each group. With the small ones first, index 4005 is large and holds 5;
    // with the large ones first, index 205 is small and holds 5.
    const bool large = i >= firstLarge && i < firstLarge + 200;
    ASSERT_EQ(items[i].Name.size(), large ? 2000u : 1u) << i;
    ASSERT_EQ(items[i].N, large ? i - firstLarge : (smallFirst ? i : i - 200)) << i;
  }
}

// Told of the room decoding reserves for list, with what had arrived and
// what the list held by then.
class RoomSpy final : public LargeBufferObserver {
 public:
  RoomSpy(const testing::Arrival& arrival, const std::vector<Item>& list)
      : arrival_(arrival), list_(list) {}
  void Reserved(void*, size_t size) override { reserved_ = size; }
  std::unique_ptr<Work> Filling(void*, size_t size) override {
    EXPECT_LE(size, reserved_);
    // The limit is what the list already holds plus one byte for each byte that has arrived.
    EXPECT_LE(size, list_.size() * sizeof(Item) + arrival_.given())
        << "room filled for what has not arrived";
    ++told;
    return nullptr;
  }
  int told = 0;

 private:
  // References, not copies: the checks need both as they stand in the middle of the decode, so
  // both must outlive the spy.
  const testing::Arrival& arrival_;
  const std::vector<Item>& list_;
  size_t reserved_ = 0;
};

// A list is sized from what has arrived, whatever the order of its
// elements: never for more bytes of elements than its text has beyond
// twice what it holds.
TEST(Codec, ListsAreSizedByWhatHasArrivedInEitherOrder) {
  for (bool smallFirst : {true, false}) {
    SCOPED_TRACE(smallFirst ? "small first" : "large first");
    const std::string text = MixedList(smallFirst);
    // Judging the whole text by its small elements would break this bound. About 491,000 bytes at
    // 22 each suggest some 22,300 elements, or 892,000 bytes when an Item takes 40, against a
    // bound of about 827,000.
    const size_t bound = text.size() + 2 * 4200 * sizeof(Item);

    std::vector<Item> whole;
    ASSERT_FALSE(Unmarshal(text, whole));
    ExpectMixedList(whole, smallFirst);
    EXPECT_LE(whole.capacity() * sizeof(Item), bound);

    // 512 bytes are only a part of one large element, while 64 KiB hold many elements at once.
    for (size_t chunk : {size_t{512}, size_t{64} << 10}) {
      testing::Arrival arrival(text, chunk);
      std::vector<Item> arrived;
      RoomSpy spy(arrival, arrived);
      ASSERT_FALSE(UnmarshalArriving(4096, arrival, arrived, &spy));
      ExpectMixedList(arrived, smallFirst);
      EXPECT_LE(arrived.capacity() * sizeof(Item), bound);
      // Without a call the checks inside the spy would never have run, and the test would pass for
      // nothing.
      EXPECT_GT(spy.told, 0);
    }
  }
}

// A list of plain records moves into larger room a block at a time, each
// block's old room passed on once copied; nothing reads it after.
TEST(Codec, AMovingListPassesOnItsOldRoomAsItIsCopied) {
  std::string text = R"({"items":[)";
  for (int i = 0; i < 50000; ++i)
    text += (i ? R"(,{"text":"t)" : R"({"text":"t)") + std::to_string(i) + "\"}";
  text += "]}";
  for (size_t chunk : {size_t{4096}, size_t{1} << 20}) {
    testing::Arrival arrival(text, chunk);
    testing::ScribblingRoom room;
    Lines lines;
    ASSERT_FALSE(UnmarshalArriving(4096, arrival, lines, &room));
    ASSERT_EQ(lines.Items.size(), 50000u);
    for (size_t i = 0; i < lines.Items.size(); ++i) {
      ASSERT_EQ(lines.Items[i].Text, "t" + std::to_string(i)) << i << " in pieces of " << chunk;
    }
    // Each move passes on all it copied; in small pieces the list moves
    // late, when it holds more than half of its records.
    EXPECT_GT(room.passed, chunk == 4096 ? 25000 * sizeof(Line) : 0) << chunk;
  }
}

// Where a moving list of plain records is filled ahead: only past the
// records copied, and only once they are, so that the room they move
// into is not taken while their old room is still held.
class FillingSpy final : public LargeBufferObserver {
 public:
  void Reserved(void* data, size_t) override {
    room_ = static_cast<char*>(data);
    passed_ = 0;
    filled_ = false;
  }
  std::unique_ptr<Work> Filling(void* data, size_t) override {
    EXPECT_EQ(static_cast<char*>(data), room_ + passed_) << "room filled where copies go";
    filled_ = true;
    ++moves;
    return nullptr;
  }
  void Passed(void*, size_t size) override {
    EXPECT_FALSE(filled_) << "room filled ahead before the copies were made";
    passed_ += size;
  }
  int moves = 0;

 private:
  char* room_ = nullptr;
  size_t passed_ = 0;
  bool filled_ = false;
};

TEST(Codec, AMovingListIsFilledAheadOnlyPastItsCopies) {
  std::string text = R"({"items":[)";
  for (int i = 0; i < 50000; ++i)
    text += (i ? R"(,{"text":"t)" : R"({"text":"t)") + std::to_string(i) + "\"}";
  text += "]}";
  testing::Arrival arrival(text, 4096);
  FillingSpy spy;
  Lines lines;
  ASSERT_FALSE(UnmarshalArriving(4096, arrival, lines, &spy));
  ASSERT_EQ(lines.Items.size(), 50000u);
  EXPECT_EQ(lines.Items.back().Text, "t49999");
  EXPECT_GT(spy.moves, 1);
}

// The pieces of an answer that nothing views are passed on as they are
// let go, scribbled over here: what was read from them is intact.
TEST(Codec, PiecesNothingViewsArePassedOnAsTheyGo) {
  std::string text = "[";
  for (int i = 0; i < 30000; ++i) {
    text += (i ? "," : "") + std::string(R"({"a":"a)") + std::to_string(i) + R"(","b":"b\t)" +
            std::to_string(i) + R"("})";
  }
  text += "]";
  testing::Arrival arrival(text, 4096);
  testing::ScribblingRoom room;
  KeptList<Pair, TextsIn::kCopies> copied;
  ASSERT_FALSE(UnmarshalArriving(4096, arrival, copied, &room));
  ASSERT_EQ(copied.Items.size(), 30000u);
  for (size_t i = 0; i < copied.Items.size(); ++i) {
    ASSERT_EQ(copied.Items[i].A, "a" + std::to_string(i)) << i;
    ASSERT_EQ(copied.Items[i].B, "b\t" + std::to_string(i)) << i;
  }
  EXPECT_GT(room.passed, 0u);

  // Records that keep no texts: what is passed on is the pieces alone (a
  // list of strings moves without passing on its room), and the pieces
  // grow with the text, so those before the last hold half of it at least.
  testing::Arrival again(text, 4096);
  testing::ScribblingRoom pieces;
  std::vector<Item> items;
  ASSERT_FALSE(UnmarshalArriving(4096, again, items, &pieces));
  ASSERT_EQ(items.size(), 30000u);
  EXPECT_GE(pieces.passed, text.size() / 2);
}

TEST(Codec, ArbitraryValuesRoundTrip) {
  std::vector<std::vector<Any>> values;
  ASSERT_FALSE(
      Unmarshal(R"([[1496304000.5,"0.25"],[true,null,{"b":1,"a":[2e-7,1e21,100]}]])", values));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0][0].kind, Kind::kNumber);
  EXPECT_EQ(values[0][0].number, 1496304000.5);
  // Members come out sorted by key, 1e21 gains a plus sign, and the quoted "0.25" stays a string.
  EXPECT_EQ(Marshal(values), R"([[1496304000.5,"0.25"],[true,null,{"a":[2e-7,1e+21,100],"b":1}]])");
}

// A repeated key replaces the value of its first place, whether the
// object is small or holds enough members to be looked up by key; the
// size also keeps a look through every member per member out of reach.
TEST(Codec, ArbitraryObjectsKeepTheLastOfRepeatedKeys) {
  for (size_t count : {size_t{5}, size_t{200000}}) {
    std::string text = "{";
    for (size_t i = 0; i < count; ++i)
      text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // Three more pairs follow the loop, yet the member count must stay at count. The repeats come
    // out of order, so each has to find its own place.
    text += R"("k0":"first again","k2":"third again","k1":null})";
    Any value;
    ASSERT_FALSE(Unmarshal(text, value)) << count;
    ASSERT_EQ(value.members.size(), count);
    EXPECT_EQ(value.members[0].first, "k0");
    EXPECT_EQ(value.members[0].second.text, "first again") << count;
    // A null replaces the earlier number here, whereas in a record it leaves a scalar member as it
    // was.
    EXPECT_EQ(value.members[1].second.kind, Kind::kNull) << count;
    EXPECT_EQ(value.members[2].second.text, "third again") << count;
    // k3 is not repeated, so its value shows that the replacements left their neighbour alone.
    EXPECT_EQ(value.members[3].second.number, 3) << count;
    EXPECT_EQ(value.members[count - 1].first, "k" + std::to_string(count - 1));
  }
}

}  // namespace
}  // namespace morva::json
