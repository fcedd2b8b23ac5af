// The release table over the controller's own records: one row layout
// serves the brief and the detailed answer, whose elements extend it.
#include <gtest/gtest.h>

#include "records/vexa.h"
#include "render/layout.h"

namespace morva::render {
namespace {

using api::Release;

const Layout<Release> releaseRow{
    Row(&Release::Verstr, &Release::Image, Field(&Release::HealthCk, &api::HealthCheck::Path),
        Field(&Release::HealthCk, &api::HealthCheck::Timeout), &Release::LogFilePaths,
        DateTime(&Release::Ctime), Json(&Release::Env))};

template <class Answer, class List>
Layout<Answer> releaseTable(List Answer::*releases) {
  return {"\n",
          Row("Mode:", &Answer::Mode),
          "\nReleases:\n",
          Row("Version", "Image", "Path", "Timeout", "LogFilePaths", "Ctime", "Env"),
          Each(releases, releaseRow),
          "\n"};
}

Release release(std::string verstr) {
  Release r;
  r.Verstr = std::move(verstr);
  r.Image = "app:1.0";
  r.Ctime = Time::FromCivil(2017, 3, 1, 9, 5, 0, 0, Zone{8 * 3600, ""});
  return r;
}

TEST(ReleaseTable, BriefAndDetailedAnswersShareTheRowLayout) {
  api::VexaBrief brief;
  brief.Mode = "public";
  brief.Release = {release("v1"), release("v22")};
  brief.Release[0].HealthCk = {"/health", 3};
  brief.Release[0].LogFilePaths = std::vector<std::string>{"/var/log/a", "/var/log/b"};
  brief.Release[1].Env.emplace();
  const std::string expected =
      "Mode:      public\n\nReleases:\n"
      "Version      Image        Path         Timeout      LogFilePaths                 "
      "Ctime                    Env\n"
      "v1           app:1.0      /health      3            [/var/log/a /var/log/b]      "
      "2017-03-01 09:05:00      \n"
      "v22          app:1.0                   0            []                           "
      "2017-03-01 09:05:00      {}\n";
  EXPECT_EQ(renderIdent(releaseTable(&api::VexaBrief::Release), brief), expected);

  api::VexaDetail detail;
  detail.Mode = brief.Mode;
  for (const auto& r : brief.Release) detail.ReleaseDetail.push_back({r, {{"z0", 1, 1}}});
  EXPECT_EQ(renderIdent(releaseTable(&api::VexaDetail::ReleaseDetail), detail), expected);

  detail.ReleaseDetail.clear();
  EXPECT_EQ(renderIdent(releaseTable(&api::VexaDetail::ReleaseDetail), detail),
            "Mode:      public\n\nReleases:\nVersion      Image      Path      Timeout      "
            "LogFilePaths      Ctime      Env\n");
}

}  // namespace
}  // namespace morva::render
