// The JSON reader over any text: read whole, read in place with a store,
// and read while the text arrives in pieces, the three must agree on the
// error and on every value; what was read is written and read back alike.
// The text is also written as one string, which must read back.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/document.h"
#include "json/reader.h"
#include "json/utf8.h"
#include "json/writer.h"
#include "support.h"

namespace morva::fuzz {
namespace {

bool isUtf8(std::string_view text) {
  for (const char* p = text.data(); p != text.data() + text.size();) {
    const size_t n =
        static_cast<unsigned char>(*p) < 0x80 ? 1 : json::Utf8Length(p, text.data() + text.size());
    if (n == 0) return false;
    p += n;
  }
  return true;
}

// Takes every value of the document into a text of its own form. Which
// containers are left unread (the reader then checks and passes over
// them) is chosen by skip, so that both ways are taken.
class Walker {
 public:
  explicit Walker(uint8_t skip) : skip_(skip) {}

  Error Walk(json::Value& v) {
    ++count_;
    switch (v.kind()) {
      case json::Kind::kNull:
        out_ += 'n';
        return {};
      case json::Kind::kBool: {
        bool b = false;
        Expect(!v.ReadBool(b), "a bool value reads as a bool");
        out_ += b ? 't' : 'f';
        return {};
      }
      case json::Kind::kNumber: {
        Result<std::string_view> text = v.NumberText();
        Expect(text.ok(), "a number value has its text");
        out_ += '#';
        out_.append(*text);
        // A number of the grammar may still be out of the range of a double.
        double d = 0;
        out_ += v.ReadDouble(d) ? '!' : ';';
        return {};
      }
      case json::Kind::kString:
        return String(v);
      case json::Kind::kArray:
        if (Skips()) return {};
        out_ += '[';
        if (Error err = v.ForEachElement([&](json::Value& e) { return Walk(e); })) return err;
        out_ += ']';
        return {};
      case json::Kind::kObject:
        if (Skips()) return {};
        out_ += '{';
        if (Error err = v.ForEachMember([&](std::string_view key, json::Value& m) {
              Expect(isUtf8(key), "a key reads as UTF-8", key);
              Quote(key);
              return Walk(m);
            })) {
          return err;
        }
        out_ += '}';
        return {};
    }
    return {};
  }

  const std::string& out() const { return out_; }

 private:
  Error String(json::Value& v) {
    std::string text;
    // A string the reader let pass holds only escapes it can resolve.
    Expect(!v.ReadString(text), "a string that scanned reads");
    Expect(isUtf8(text), "a string reads as UTF-8", text);
    std::string_view view;
    if (Error err = v.ReadText(view)) {
      Expect(err.Text().find("kept") != std::string::npos, "a text view fails only without a store",
             err.Text());
    } else {
      Expect(view == text, "a text view equals the string", std::string(view) + "\n" + text);
    }
    Quote(text);
    return {};
  }

  void Quote(std::string_view text) {
    out_ += '"';
    out_ += std::to_string(text.size());
    out_ += ':';
    out_.append(text);
  }

  bool Skips() const { return skip_ != 0 && count_ % skip_ == 0; }

  uint8_t skip_;
  size_t count_ = 0;
  std::string out_;
};

struct Outcome {
  Error err;
  std::string values;
};

Outcome ReadWhole(std::string_view text, uint8_t skip) {
  Walker w(skip);
  Error err = json::Read(text, [&](json::Value& v) { return w.Walk(v); });
  return {err, w.out()};
}

Outcome ReadKept(std::string_view text, uint8_t skip) {
  auto store = std::make_shared<json::TextStore>(std::make_shared<const json::Document>(text));
  Walker w(skip);
  Error err =
      json::ReadDocument(store->document(), store.get(), [&](json::Value& v) { return w.Walk(v); });
  return {err, w.out()};
}

// The text arrives in pieces chosen by seed into a document whose first
// piece holds first bytes (an answer's stated length, which may be more or
// less than it brings) and whose later pieces are as small as growth
// allows, so that tokens are cut by the ends of pieces and carried.
Outcome ReadArriving(std::string_view text, uint8_t skip, uint8_t seed, size_t first,
                     json::AfterValue after = json::AfterValue::kEnd) {
  auto document = std::make_shared<json::Document>(json::Document::Growth{1 + seed % 16u, 64});
  document->Reserve(first);
  auto store = std::make_shared<json::TextStore>(document);
  Arrival arrival(text, seed);
  Walker w(skip);
  Error err = json::ReadArriving(
      *document, store.get(), [&](char* to, size_t n) { return arrival.Read(to, n); },
      [&](json::Value& v) { return w.Walk(v); }, after);
  return {err, w.out()};
}

void ExpectAgree(const Outcome& a, const Outcome& b, std::string_view what) {
  ExpectSame(a.err, b.err, what);
  if (!a.err) Expect(a.values == b.values, what, a.values + "\n" + b.values);
}

// Members in key order, as the writer puts them; the last of equal keys
// is the one a value keeps.
void sortMembers(json::Any& v) {
  for (json::Any& e : v.elements) sortMembers(e);
  for (auto& m : v.members) sortMembers(m.second);
  std::stable_sort(v.members.begin(), v.members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The writer's text of what was read reads back as the same values.
void ExpectRoundTrip(std::string_view text) {
  json::Any value;
  if (json::Unmarshal(text, value)) return;
  const std::string written = json::Marshal(value);
  json::Any again;
  Error err = json::Unmarshal(written, again);
  Expect(!err, "written JSON reads", written + "\n" + Describe(err));
  sortMembers(value);
  Expect(again == value, "written JSON reads as what was written", written);
  Expect(json::Marshal(again) == written, "writing is stable", written);
}

// Any bytes written as a JSON string read back as themselves where they
// are UTF-8, and are written without the characters kept out of the text.
// The writer replaces the bytes that are not UTF-8 as the reader mends
// them in a string it reads.
void ExpectQuotedReadsBack(std::string_view bytes) {
  json::Writer w;
  w.String(bytes);
  const std::string written = w.Take();
  for (char c : {'<', '>', '&'}) {
    Expect(written.find(c) == std::string::npos, "a written string escapes <, > and &", written);
  }
  for (char c : written) {
    Expect(static_cast<unsigned char>(c) >= 0x20, "a written string holds no control byte",
           written);
  }
  Expect(written.find("\xe2\x80\xa8") == std::string::npos &&
             written.find("\xe2\x80\xa9") == std::string::npos,
         "a written string escapes U+2028 and U+2029", written);
  std::string back;
  Error err = json::Unmarshal(written, back);
  Expect(!err, "a written string reads", written + "\n" + Describe(err));
  std::string mended(bytes);
  json::MendUtf8(mended);
  Expect(back == mended, "a written string reads as itself, mended", written);
  // The same bytes between quotes, where they need no escape, read as the
  // writer's text of them does.
  const bool plain = std::none_of(bytes.begin(), bytes.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
  std::string raw;
  if (plain) {
    Expect(!json::Unmarshal("\"" + std::string(bytes) + "\"", raw), "bytes between quotes read");
    Expect(raw == back, "bytes between quotes read as their written text", raw);
  }
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva::fuzz;
  Input in(data, size);
  const uint8_t skip = in.Byte() % 8;
  const uint8_t seed = in.Byte();
  const uint8_t firstPick = in.Byte();
  const std::string_view text = in.Rest();
  // A first piece of a few bytes, of the whole text, or of far more than
  // arrives.
  const size_t firsts[] = {1 + firstPick % 8u, text.size(), text.size() + (size_t{1} << 20)};
  const size_t first = firsts[firstPick % 3];

  const Outcome whole = ReadWhole(text, 0);
  ExpectAgree(whole, ReadKept(text, 0), "reading in place with a store");
  ExpectAgree(whole, ReadArriving(text, 0, 0, 1), "reading one byte at a time");
  ExpectAgree(whole, ReadArriving(text, 0, seed, first), "reading in pieces");
  // Reading only the first value accepts what the whole text does, and
  // sees the same whichever way it arrives.
  const Outcome firstValue = ReadArriving(text, 0, 0, 1, morva::json::AfterValue::kLeft);
  if (!whole.err) ExpectAgree(whole, firstValue, "reading the first value");
  ExpectAgree(firstValue, ReadArriving(text, 0, seed, first, morva::json::AfterValue::kLeft),
              "reading the first value in pieces");
  // Leaving containers unread changes what is seen, never whether the
  // text is accepted.
  const Outcome skipping = ReadWhole(text, skip);
  ExpectSame(whole.err, skipping.err, "leaving containers unread");
  ExpectAgree(skipping, ReadArriving(text, skip, seed, first),
              "leaving containers unread in pieces");
  if (!whole.err) ExpectRoundTrip(text);
  ExpectQuotedReadsBack(text);
  return 0;
}
