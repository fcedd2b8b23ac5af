#include "json/views.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "unit/json/arrival.h"

namespace morva::json {
namespace {

struct OwnedVar {
  std::string Key;
  std::string Value;
  static constexpr auto JsonFields() {
    return Fields(Field("key", &OwnedVar::Key), Field("value", &OwnedVar::Value));
  }
};
struct ViewedVar {
  std::string_view Key;
  std::string_view Value;
  static constexpr auto JsonFields() {
    return Fields(Field("key", &ViewedVar::Key), Field("value", &ViewedVar::Value));
  }
};

// The same members held as owning containers and as views.
struct Owned {
  std::optional<std::map<std::string, std::vector<OwnedVar>>> Env;
  std::optional<std::vector<std::string>> Paths;
  std::vector<uint32_t> Ports;
  static constexpr auto JsonFields() {
    return Fields(Field("env", &Owned::Env, OmitEmpty), Field("paths", &Owned::Paths),
                  Field("ports", &Owned::Ports));
  }
};
struct Viewed {
  std::optional<ViewMap<std::span<const ViewedVar>>> Env;
  std::optional<std::span<const std::string_view>> Paths;
  std::span<const uint32_t> Ports;
  static constexpr auto JsonFields() {
    return Fields(Field("env", &Viewed::Env, OmitEmpty), Field("paths", &Viewed::Paths),
                  Field("ports", &Viewed::Ports));
  }
};

template <class T>
std::pair<std::string, std::string> Decoded(const T& decoded, const Error& err) {
  return {err.Text(), err ? "" : Marshal(decoded.Items)};
}

// Views of lists and maps read and write as the owning containers do,
// from an answer kept whole and from one let go as it arrives.
TEST(Views, ReadAndWriteAsOwningContainers) {
  std::string many = R"({"env":{)";
  for (int i = 0; i < 3000; ++i) {
    many += (i ? "," : "") + std::string(R"("k)") + std::to_string(i * 7919 % 3001) +
            R"(":[{"key":"x","value":"y"}])";
  }
  many += R"(},"paths":[)";
  for (int i = 0; i < 9000; ++i) many += (i ? ",\"p" : "\"p") + std::to_string(i) + "\"";
  many += "]}";
  const std::string cases[] = {
      // Keys in byte order, not in the order read; of a repeated key the
      // last value stays, in the place of its key.
      std::string(R"({"env":{"z1":[{"key":"B","value":"2"}],"global":[{"key":"A","value":"1"}],)") +
          R"("Z":[],"z1":[{"key":"C"}],"a":null,"\u00e9":[],"e":[{"value":"\u0041\t"}]}})",
      // A map read again keeps what it had; a list read again does not.
      std::string(R"({"env":{"b":[{"key":"1"}],"a":[]},"ENV":{"c":[],"b":[{"key":"2"}]},)") +
          R"("paths":["x"],"Paths":["y","z"]})",
      // Absent, null and empty stay apart.
      R"({"env":{},"paths":[]})",
      R"({"env":null,"paths":null,"ports":null})",
      R"({"env":{"":[{"key":"","value":""}]},"paths":[null,"","\ud83d\ude00"],"ports":[1,2,3]})",
      "{\"paths\":[\"bad \xff byte\"],\"env\":{\"k\xff\":[]}}",
      // A list and a map of many elements, larger than a block of the store.
      many,
      // Errors are the owning containers' errors.
      R"({"env":[1]})",
      R"({"env":{"a":{"key":"b"}}})",
      R"({"env":{"a":[{"key":1}]}})",
      R"({"paths":{"a":"b"}})",
      R"({"paths":["a",2]})",
      R"({"ports":[1,-1]})",
      R"({"env":{"a":[{"key":"b"}]})",
  };
  for (const std::string& c : cases) {
    // Each in a list of records, as a listing has them.
    const std::string text = "[" + c + "," + c + "]";
    KeptList<Owned> owned;
    const auto want = Decoded(owned, Unmarshal(text, owned));
    KeptList<Viewed> viewed;
    EXPECT_EQ(Decoded(viewed, Unmarshal(text, viewed)), want) << text;
    for (size_t chunk : {size_t{3}, size_t{4096}}) {
      testing::Arrival arrival(text, chunk);
      KeptList<Viewed, TextsIn::kCopies> copied;
      EXPECT_EQ(Decoded(copied, UnmarshalArriving(4096, arrival, copied)), want)
          << text << " in pieces of " << chunk;
    }
  }
}

// A record holding views is plain bytes; its views stay valid as long as
// the list's store, once the answer is gone.
TEST(Views, ViewTheStoreOfTheList) {
  static_assert(std::is_trivially_copyable_v<Viewed>);
  const std::string text = R"([{"env":{"b":[{"key":"k","value":"v"}],"a":[]},"paths":["/p"]}])";
  KeptList<Viewed, TextsIn::kCopies> copied;
  {
    testing::Arrival arrival(text, 5);
    ASSERT_FALSE(UnmarshalArriving(16, arrival, copied));
  }
  KeptList<Viewed, TextsIn::kCopies> kept = copied;
  copied = {};
  ASSERT_EQ(kept.Items.size(), 1u);
  const Viewed& v = kept.Items[0];
  ASSERT_TRUE(v.Env && v.Paths);
  ASSERT_EQ(v.Env->size(), 2u);
  EXPECT_EQ(v.Env->begin()->key, "a");
  EXPECT_EQ(v.Env->entries[1].value[0].Value, "v");
  EXPECT_EQ((*v.Paths)[0], "/p");

  std::vector<Viewed> loose;
  EXPECT_EQ(Unmarshal(R"([{"ports":[1]}])", loose).Text(),
            "json: a text view needs the document kept");
}

}  // namespace
}  // namespace morva::json
