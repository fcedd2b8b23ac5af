#include "render/layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chrono/time.h"
#include "json/compact_time.h"

namespace morva::render {
namespace {

// The layout's text as one string, checked against the same text streamed
// in two passes, as the commands print their tables.
template <class T>
std::string rendered(const Layout<T>& layout, const T& data) {
  std::string streamed;
  renderIdentTo(layout, data, [&](std::string_view chunk) { streamed += chunk; });
  std::string whole = renderIdent(layout, data);
  EXPECT_EQ(streamed, whole);
  return whole;
}

// Small records in the shapes the commands render.
struct Check {
  std::string Path;
  uint32_t Timeout = 0;
};
struct Release {
  std::string Verstr;
  std::string Image;
  std::optional<Check> HealthCk;
  std::optional<std::vector<std::string>> LogFilePaths;
  Time Ctime;
};
struct Runtime {
  std::string Region;
  uint32_t Expect = 0;
  int32_t Delta = 0;
};
struct ReleaseDetail : Release {
  std::vector<Runtime> Instances;
};
struct Detail {
  std::string Mode;
  std::vector<ReleaseDetail> Releases;
};

std::string pad(std::string_view cell, size_t width) {
  return std::string(cell) + std::string(width - cell.size(), ' ');
}

const Time kCtime = Time::FromCivil(2017, 3, 1, 9, 5, 0, 500'000'000, Zone{8 * 3600, "CST"});

TEST(Layout, HeaderAndOneAlignedRowPerElement) {
  const Layout<std::vector<Runtime>> layout{
      "\n", Row("Region", "Expect", "Delta"),
      Each(self, Layout<Runtime>{Row(&Runtime::Region, &Runtime::Expect, &Runtime::Delta)}),
      "\n\t"};
  std::vector<Runtime> rows{{"z0", 2, -1}, {"cn-east-1", 10, 3}};
  EXPECT_EQ(rendered(layout, rows), pad("Region", 15) + pad("Expect", 12) + "Delta\n" +  //
                                        pad("z0", 15) + pad("2", 12) + "-1\n" +          //
                                        pad("cn-east-1", 15) + pad("10", 12) + "3\n");
  // An empty list leaves the header and one newline.
  EXPECT_EQ(rendered(layout, {}), pad("Region", 12) + pad("Expect", 12) + "Delta\n");
}

TEST(Layout, NothingRendersAsOneNewline) {
  const Layout<std::vector<Runtime>> layout{
      "\n", Each(self, Layout<Runtime>{Row(&Runtime::Region)}), "\n"};
  EXPECT_EQ(rendered(layout, {}), "\n");
}

TEST(Layout, TrimsOnlyTheLayoutsOwnEdges) {
  // Space inside values and inside repeated parts is kept; the last row's
  // newline is the layout's trailing space and is added back once.
  const Layout<Runtime> layout{"\n  \t", &Runtime::Region, "\t", &Runtime::Expect, "\n"};
  EXPECT_EQ(rendered(layout, Runtime{"  z0 ", 1, 0}), "  z0       1\n");
  const Layout<std::vector<Runtime>> rows{Each(self, Layout<Runtime>{"\n", &Runtime::Region})};
  EXPECT_EQ(rendered(rows, {{"a"}, {"b"}}), "\na\nb\n");
}

TEST(Layout, TabsInsideValuesSplitCells) {
  const Layout<std::vector<Runtime>> layout{
      Each(self, Layout<Runtime>{Row(&Runtime::Region, &Runtime::Expect)})};
  EXPECT_EQ(rendered(layout, {{"a\tb", 1}, {"ccc\td", 2}}),
            pad("a", 9) + pad("b", 7) + "1\n" + pad("ccc", 9) + pad("d", 7) + "2\n");
}

TEST(Layout, NonAsciiCellsArePaddedByCharacters) {
  const Layout<std::vector<Runtime>> layout{
      Row("Region", "Expect"),
      Each(self, Layout<Runtime>{Row(&Runtime::Region, &Runtime::Expect)})};
  EXPECT_EQ(rendered(layout, {{"华东一区", 1}}),
            pad("Region", 12) + "Expect\n" + "华东一区" + std::string(8, ' ') + "1\n");
}

// A value's control characters are shown, never obeyed, and its cell is
// as wide as what is shown; a raw cell passes them on.
TEST(Layout, ControlCharactersOfValuesAreEscapedAndAlignedAsShown) {
  const Layout<std::vector<Runtime>> layout{
      Row("Region", "Expect"),
      Each(self, Layout<Runtime>{Row(&Runtime::Region, &Runtime::Expect)})};
  EXPECT_EQ(rendered(layout, {{"\x1b]52;c;eA==\x07", 1}, {"a\r\nb\xc2\x9b", 2}}),
            pad("Region", 24) + "Expect\n" + pad("\\x1b]52;c;eA==\\x07", 24) + "1\n" +
                pad("a\\r\\nb\\u009b", 24) + "2\n");
  const Layout<Release> items{
      Row("Image:", &Release::Image),
      Row("Paths:", &Release::LogFilePaths),
      Row("Raw:", Raw(&Release::Verstr)),
  };
  Release r{"\x1b[31mred\n", "a\x1b", std::nullopt, std::vector<std::string>{"\x7f"}, kCtime};
  EXPECT_EQ(rendered(items, r), pad("Image:", 12) + "a\\x1b\n" + pad("Paths:", 12) + "[\\x7f]\n" +
                                    pad("Raw:", 12) + "\x1b[31mred\n");
}

TEST(Layout, CellFormsAndDefaultTexts) {
  const Layout<Release> layout{
      Row("Image:", Cat(&Release::Verstr, ":", &Release::Image)),
      Row("Paths:", &Release::LogFilePaths),
      Row("Ctime:", DateTime(&Release::Ctime)),
      Row("Full:", &Release::Ctime),
      Row("Flag:", [](const Release& r) { return r.Image.empty(); }),
      Row("Cpu:", Cat([](const Release&) { return 4u; }, "X")),
  };
  Release r{"v1", "app", std::nullopt, std::vector<std::string>{"/var/log/a", "/var/log/b"},
            kCtime};
  EXPECT_EQ(rendered(layout, r), pad("Image:", 12) + "v1:app\n" +                       //
                                     pad("Paths:", 12) + "[/var/log/a /var/log/b]\n" +  //
                                     pad("Ctime:", 12) + "2017-03-01 09:05:00\n" +      //
                                     pad("Full:", 12) + "2017-03-01 09:05:00.5 +0800 CST\n" +
                                     pad("Flag:", 12) + "false\n" +  //
                                     pad("Cpu:", 12) + "4X\n");
  // Absent and empty lists print alike.
  const Layout<Release> paths{&Release::LogFilePaths};
  r.LogFilePaths.reset();
  EXPECT_EQ(rendered(paths, r), "[]\n");
  r.LogFilePaths.emplace();
  EXPECT_EQ(rendered(paths, r), "[]\n");
}

TEST(Layout, TimesWithoutAZoneNameRepeatTheOffset) {
  const Layout<Time> layout{self, "\t", DateTime(self)};
  EXPECT_EQ(rendered(layout, Time::FromCivil(2017, 6, 1, 8, 0, 0, 0, Zone{-5 * 3600 - 1800, ""})),
            "2017-06-01 08:00:00 -0530 -0530      2017-06-01 08:00:00\n");
  EXPECT_EQ(rendered(layout, Time::FromCivil(2017, 6, 1, 8, 0, 0, 120, Zone{0, "UTC"})),
            "2017-06-01 08:00:00.00000012 +0000 UTC      2017-06-01 08:00:00\n");
}

TEST(Layout, CompactTimesShowAsTheirTimes) {
  const Layout<Time> times{self, "\t", DateTime(self)};
  const Layout<CompactTime> compact{self, "\t", DateTime(self)};
  for (const Time& t : {Time::FromCivil(2017, 6, 1, 8, 0, 0, 0, Zone{-5 * 3600 - 1800, ""}),
                        Time::FromCivil(2017, 6, 1, 8, 0, 0, 120, Zone{0, "UTC"}), Time()}) {
    EXPECT_EQ(rendered(compact, CompactTime::From(t)), rendered(times, t));
  }
}

TEST(Layout, NestedRepetitionsReachNamedOuterItems) {
  const Layout<Detail> deploys{
      Row("Mode:", &Detail::Mode), "\n", "Deploys:\n", Row("Version", "Region", "Expect"),
      Each(&Detail::Releases, "r",
           Layout<ReleaseDetail>{
               Each(&ReleaseDetail::Instances,
                    Layout<Runtime>{Row(Outer<ReleaseDetail>("r", &Release::Verstr),
                                        &Runtime::Region, &Runtime::Expect)})})};
  Detail d{"public", {}};
  d.Releases.resize(3);
  d.Releases[0].Verstr = "v1";
  d.Releases[0].Instances = {{"z0", 1, 0}, {"z1", 2, 0}};
  d.Releases[1].Verstr = "v2";  // no instances: no rows
  d.Releases[2].Verstr = "v3";
  d.Releases[2].Instances = {{"z0", 3, 0}};
  EXPECT_EQ(rendered(deploys, d), pad("Mode:", 11) + "public\n\nDeploys:\n" + pad("Version", 13) +
                                      pad("Region", 12) + "Expect\n" + pad("v1", 13) +
                                      pad("z0", 12) + "1\n" +                  //
                                      pad("v1", 13) + pad("z1", 12) + "2\n" +  //
                                      pad("v3", 13) + pad("z0", 12) + "3\n");
}

TEST(Layout, ElementsRenderThroughABaseLayout) {
  const Layout<Release> row{Row(&Release::Verstr, &Release::Image)};
  const Layout<Detail> table{Each(&Detail::Releases, row),
                             Named("d", Layout<Detail>{Outer<Detail>("d", &Detail::Mode)})};
  Detail d{"private", {}};
  d.Releases.resize(1);
  d.Releases[0].Verstr = "v1";
  d.Releases[0].Image = "app:1.0";
  EXPECT_EQ(rendered(table, d), "v1      app:1.0\nprivate\n");
}

TEST(Layout, AValueThatCannotBeProducedEndsTheOutputThere) {
  const Layout<Release> path{Row("Version:", &Release::Verstr),
                             Row("Path:", Field(&Release::HealthCk, &Check::Path)),
                             Row("Image:", &Release::Image)};
  Release r{"v1", "app", std::nullopt, std::nullopt, kCtime};
  EXPECT_EQ(rendered(path, r), "Version:      v1\nPath:         \n");
  r.HealthCk = Check{"/health", 3};
  EXPECT_EQ(rendered(path, r), "Version:      v1\nPath:         /health\nImage:        app\n");

  // An outer name that is not bound, or bound to another type.
  const Layout<Detail> wrongName{"a\t", Outer<Detail>("x", &Detail::Mode), "\tb"};
  EXPECT_EQ(rendered(wrongName, Detail{"m", {}}), "a      \n");
  const Layout<Detail> wrongType{
      Named("x", Layout<Detail>{"a\t", Outer<Release>("x", &Release::Verstr), "\tb"})};
  EXPECT_EQ(rendered(wrongType, Detail{"m", {}}), "a      \n");
}

TEST(Layout, StreamingGivesTheSameText) {
  const Layout<std::vector<Runtime>> layout{
      Row("Region", "Expect"), Each(self, Layout<Runtime>{Row(&Runtime::Region, &Runtime::Expect)}),
      "no tabs\n", Each(self, Layout<Runtime>{Row(&Runtime::Expect, &Runtime::Region)})};
  std::vector<Runtime> rows(3000, Runtime{"z0", 7, 0});
  rows[1234].Region = "a much longer region name";
  std::string streamed;
  size_t chunks = 0;
  renderIdentTo(layout, rows, [&](std::string_view chunk) {
    streamed += chunk;
    ++chunks;
  });
  EXPECT_EQ(streamed, renderIdent(layout, rows));
  EXPECT_GT(chunks, 1u);
}

}  // namespace
}  // namespace morva::render

namespace morva::render {
namespace {

struct EnvVariable {
  std::string Key, Value;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("key", &EnvVariable::Key),
                        json::Field("value", &EnvVariable::Value));
  }
};
struct WithEnv {
  std::string Verstr;
  std::optional<std::map<std::string, std::vector<EnvVariable>>> Env;
};

TEST(Layout, JsonCellsAreCompactAndEmptyForNull) {
  const Layout<WithEnv> layout{Row("Version:", &WithEnv::Verstr), Row("Env:", Json(&WithEnv::Env))};
  WithEnv release{"v1", std::nullopt};
  EXPECT_EQ(rendered(layout, release), "Version:      v1\nEnv:          \n");
  release.Env.emplace();
  EXPECT_EQ(rendered(layout, release), "Version:      v1\nEnv:          {}\n");
  (*release.Env)["z0"] = {{"A", "<b&c>"}};
  (*release.Env)["global"] = {{"K", "V"}, {"K2", "V2"}};
  EXPECT_EQ(rendered(layout, release),
            "Version:      v1\nEnv:          "
            R"({"global":[{"key":"K","value":"V"},{"key":"K2","value":"V2"}],)"
            R"("z0":[{"key":"A","value":"\u003cb\u0026c\u003e"}]})"
            "\n");
}

}  // namespace
}  // namespace morva::render
