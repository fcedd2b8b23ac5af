// Tables over the controller's own records.
#include <gtest/gtest.h>

#include "records/instance.h"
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

using api::VexasInstance;
using api::VexasInstancesListRet;

// Each group is a table of its own, ended by an empty line.
const Layout<std::vector<VexasInstancesListRet>> instanceGroups{
    Each(self, "g",
         Layout<VexasInstancesListRet>{
             Row("ID", "Ctime", "Status", "Region", "Verstr"),
             Each(&VexasInstancesListRet::Instances,
                  Layout<VexasInstance>{
                      Row(&VexasInstance::ID, &VexasInstance::Ctime, &VexasInstance::Status,
                          Outer<VexasInstancesListRet>("g", &VexasInstancesListRet::Region),
                          Outer<VexasInstancesListRet>("g", &VexasInstancesListRet::Verstr))}),
             "\n"})};

TEST(InstanceGroups, EachGroupIsAlignedOnItsOwn) {
  const Time t = Time::FromCivil(2017, 3, 1, 9, 5, 0, 250'000'000, Zone{8 * 3600, "CST"});
  std::vector<VexasInstancesListRet> groups{
      {"z0", "v1", {{t, "i-1", "running"}, {t, "i-22222222", "pending"}}},
      {"z1", "v2", {}},
  };
  // The last group's empty line is part of the repetition and is kept.
  EXPECT_EQ(
      renderIdent(instanceGroups, groups),
      "ID              Ctime                                 Status       Region      Verstr\n"
      "i-1             2017-03-01 09:05:00.25 +0800 CST      running      z0          v1\n"
      "i-22222222      2017-03-01 09:05:00.25 +0800 CST      pending      z0          v1\n"
      "\n"
      "ID      Ctime      Status      Region      Verstr\n"
      "\n");
  EXPECT_EQ(renderIdent(instanceGroups, {}), "\n");
}

}  // namespace
}  // namespace morva::render
