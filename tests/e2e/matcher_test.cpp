#include "matcher.h"

#include <gtest/gtest.h>

#include "case_file.h"

namespace morva::e2e {
namespace {

TEST(MatcherTest, Placeholders) {
  EXPECT_TRUE(Matches("${TIME} unknown flag: --x\n", "2017/07/14 02:40:01 unknown flag: --x\n"));
  EXPECT_FALSE(Matches("${TIME} x\n", "2017-07-14 02:40:01 x\n"));
  EXPECT_FALSE(Matches("${TIME} x\n", "2017/07/14 02:40:01 x"));
  EXPECT_TRUE(Matches("(Request ID: ${ANY})\n", "(Request ID: LBoAAAAAFnsNEtEU)\n"));
  EXPECT_TRUE(Matches("a${ANY}b${ANY}c", "a-b-b-c"));
  EXPECT_FALSE(Matches("a${ANY}c", "a\nc"));  // within one line only
  EXPECT_TRUE(Matches("cost ${5}", "cost ${5}"));
  EXPECT_FALSE(Matches("abc", "abcd"));
}

TEST(MatcherTest, ExpandAndTemplatizeRoundTrip) {
  Vars vars = {{"HOME", "/tmp/x/home"}, {"BIN", "/tmp/x/home/bin/morvactl"}};
  std::string actual = "2017/07/14 02:40:01 open /tmp/x/home/f: no\n/tmp/x/home/bin/morvactl";
  std::string golden = Templatize(actual, vars);
  EXPECT_EQ(golden, "${TIME} open ${HOME:f}: no\n${BIN}");
  EXPECT_TRUE(Matches(Expand(golden, vars), actual));
}

TEST(MatcherTest, PathsUnderAFolderInItsOwnForm) {
  struct {
    std::string folder, golden, expanded;
  } cases[] = {
      {"/tmp/x/work", "see ${WORK:app/zarn.yaml}.\n", "see /tmp/x/work/app/zarn.yaml.\n"},
      {R"(Z:\tmp\x\work)", "see ${WORK:app/zarn.yaml}.\n",
       "see Z:\\tmp\\x\\work\\app\\zarn.yaml.\n"},
      {"Z:\\w", "${WORK} and ${WORK:a}", R"(Z:\w and Z:\w\a)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Expand(c.golden, {{"WORK", c.folder}}), c.expanded) << c.folder;
  }
  // Written back from a Linux run, a path keeps its placeholder form and
  // ends before the punctuation that follows it.
  Vars vars = {{"WORK", "/tmp/x/work"}, {"ENOENT", "no such file or directory"}};
  EXPECT_EQ(Templatize("open /tmp/x/work/a/b.yaml: no such file or directory\n"
                       "in /tmp/x/work. /tmp/x/work/\n",
                       vars),
            "open ${WORK:a/b.yaml}: ${ENOENT}\nin ${WORK}. ${WORK}/\n");
}

TEST(MatcherTest, TemplatizeNamesASharedValueByItsFirstPlaceholder) {
  Vars vars = {{"BIN", "/b/morvactl"}, {"BIN_WORD", "/b/morvactl"}, {"HOME", ""}};
  EXPECT_EQ(Templatize("/b/morvactl x\n", vars), "${BIN} x\n");
}

TEST(CaseFileTest, SectionsRoundTrip) {
  std::string text =
      "# comment\n=== options\ncontroller: yes\nenv: TZ=UTC\n=== run --local 'a b' \"\"\n"
      "=== stdout\nline\n=== run-path\n=== stdout\nno end\n\\ no newline at end\n"
      "=== status 1\n";
  std::string why;
  auto file = CaseFile::Parse(text, &why);
  ASSERT_TRUE(file) << why;
  EXPECT_EQ(file->Serialize(), text);
  auto c = ReadCase(*file, &why);
  ASSERT_TRUE(c) << why;
  EXPECT_TRUE(c->controller);
  EXPECT_EQ(c->env, std::vector<std::string>{"TZ=UTC"});
  ASSERT_EQ(c->steps.size(), 2u);
  EXPECT_EQ(c->steps[0].args, (std::vector<std::string>{"--local", "a b", ""}));
  EXPECT_EQ(c->steps[0].endAt, 3u);
  EXPECT_TRUE(c->steps[1].byPath);
  EXPECT_EQ(c->steps[1].stdoutWant, "no end");
  EXPECT_EQ(c->steps[1].status, 1);
  EXPECT_EQ(c->steps[1].endAt, 6u);
}

}  // namespace
}  // namespace morva::e2e
