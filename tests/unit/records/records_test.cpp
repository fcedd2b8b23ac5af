#include "records/records.h"

#include <gtest/gtest.h>

#include "unit/json/arrival.h"

namespace morva::api {
namespace {

using json::Marshal;
using json::Unmarshal;

TEST(Records, ReleaseArgsLeaveOutEmptyDescAndEnvButNotTheRest) {
  ReleaseArgs args;
  args.Verstr = "v1";
  args.Image = "app:1.0";
  args.Flavor = "C1M1";
  EXPECT_EQ(Marshal(args),
            R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","mount_path":"","port":0,)"
            R"("health_check":{"path":"","timeout":0},"log_file_paths":null})");
  args.LogFilePaths.emplace();
  args.Env.emplace();
  EXPECT_EQ(Marshal(args),
            R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","mount_path":"","port":0,)"
            R"("health_check":{"path":"","timeout":0},"log_file_paths":[]})");
  args.Desc = "a<b";
  args.Env = {{"z0", {{"B", "2"}}}, {"global", {{"A", "1"}}}};
  args.LogFilePaths = {"/var/log/app"};
  EXPECT_EQ(Marshal(args),
            R"({"verstr":"v1","desc":"a\u003cb","image":"app:1.0","flavor":"C1M1",)"
            R"("mount_path":"","port":0,"health_check":{"path":"","timeout":0},)"
            R"("env":{"global":[{"key":"A","value":"1"}],"z0":[{"key":"B","value":"2"}]},)"
            R"("log_file_paths":["/var/log/app"]})");
}

TEST(Records, SmallBodiesAndTheirOmittedMembers) {
  EXPECT_EQ(Marshal(Flavor{"C1M1", 1, 1024, "20G", ""}),
            R"({"name":"C1M1","cpu":1,"memory":1024,"disk":"20G"})");
  EXPECT_EQ(Marshal(Region{"z0", ""}), R"({"name":"z0"})");
  EXPECT_EQ(Marshal(VexaChangeDescArgs{}), "{}");
  EXPECT_EQ(Marshal(VexaArgs{"demo", "PUBLIC", ""}), R"({"name":"demo","mode":"PUBLIC"})");
  EXPECT_EQ(Marshal(DeploymentArgs{"v1", "z0", 2}), R"({"verstr":"v1","region":"z0","expect":2})");
  EXPECT_EQ(Marshal(TtySize{40, 120}), R"({"h":40,"w":120})");
  EXPECT_EQ(Marshal(VexaInfo{"d", "PRIVATE", "n"}), R"({"desc":"d","mode":"PRIVATE","name":"n"})");
  Autoscaling scaling{"demo", "z0", std::nullopt, AutoscalMem{}, std::nullopt, std::nullopt};
  EXPECT_EQ(Marshal(scaling),
            R"({"vexa":"demo","region":"z0","by_mem":{"enabled":false,"min_num":0,"max_num":0,)"
            R"("step":0,"scale_up_mem":0,"scale_down_mem":0,"ctime":"0001-01-01T00:00:00Z",)"
            R"("mtime":"0001-01-01T00:00:00Z"}})");
}

TEST(Records, ReleaseDetailReadsReleaseMembersAndInstancesSideBySide) {
  VexaDetail detail;
  ASSERT_FALSE(Unmarshal(R"({"mode":"PUBLIC","releases":[{"verstr":"v1","image":"app:1",)"
                         R"("health_check":{"path":"/h","timeout":3},"log_file_paths":[],)"
                         R"("ctime":"2017-06-01T16:00:00+08:00",)"
                         R"("instances":[{"region":"z0","expect":2,"actual":1}]}]})",
                         detail));
  ASSERT_EQ(detail.ReleaseDetail.size(), 1u);
  const ListedReleaseDetail& r = detail.ReleaseDetail[0];
  EXPECT_EQ(r.Verstr, "v1");
  EXPECT_EQ(r.HealthCk.Timeout, 3u);
  EXPECT_FALSE(r.Env.has_value());
  ASSERT_TRUE(r.LogFilePaths.has_value());
  ASSERT_EQ(r.Instances.size(), 1u);
  EXPECT_EQ(r.Instances[0].Actual, 1u);
  EXPECT_EQ(Marshal(r), R"({"verstr":"v1","image":"app:1","flavor":"","network":"",)"
                        R"("health_check":{"path":"/h","timeout":3},"log_file_paths":[],)"
                        R"("ctime":"2017-06-01T16:00:00+08:00",)"
                        R"("instances":[{"region":"z0","expect":2,"actual":1}]})");
}

// The releases of a vexa's listing are views, but read and write as the
// Release of one release does, member for member, and with their
// instances as the ReleaseDetail of one release.
TEST(Records, ListedReleasesReadAndWriteAsReleases) {
  const std::string releases =
      R"([{"verstr":"v1","desc":"a<b","image":"app:1","flavor":"C1M1","network":"n",)"
      R"("health_check":{"path":"/h","timeout":3},"log_file_paths":["/a","/b"],)"
      R"("env":{"z0":[{"key":"B","value":"2"}],"global":[{"key":"A","value":"1"}]},)"
      R"("ctime":"2017-06-01T16:00:00+08:00","instances":[]},)"
      R"({"verstr":"v2","desc":"","env":{},"log_file_paths":[],"ctime":"2017-06-01T08:00:00Z",)"
      R"("instances":[{"region":"z0","expect":2,"actual":1},{"Region":"z1","EXPECT":3}]},)"
      R"({"VERSTR":"v3","env":null,"log_file_paths":null,"Health_Check":{"Path":"/x"},)"
      R"("ctime":"2017-06-01T08:00:00.25-05:00","instances":[{"region":"z0"}]},)"
      R"({"instances":null},null])";
  const std::string text = R"({"mode":"PUBLIC","releases":)" + releases + "}";
  std::vector<Release> owned;
  ASSERT_FALSE(Unmarshal(releases, owned));
  VexaBrief brief;
  json::testing::Arrival arrival(text, 5);
  ASSERT_FALSE(json::UnmarshalArriving(7, arrival, brief));
  ASSERT_TRUE(brief.Texts && brief.Texts->copies());
  EXPECT_EQ(brief.Mode, "PUBLIC");
  ASSERT_EQ(brief.Release.size(), owned.size());
  for (size_t i = 0; i < owned.size(); ++i) {
    EXPECT_EQ(Marshal(brief.Release[i]), Marshal(owned[i])) << i;
  }
  EXPECT_EQ(brief.Release[2].Verstr, "v3");
  EXPECT_FALSE(brief.Release[2].Env.has_value());
  ASSERT_TRUE(brief.Release[1].Env.has_value());
  EXPECT_TRUE(brief.Release[1].Env->empty());

  std::vector<ReleaseDetail> ownedDetails;
  ASSERT_FALSE(Unmarshal(releases, ownedDetails));
  VexaDetail detail;
  json::testing::Arrival detailArrival(text, 5);
  ASSERT_FALSE(json::UnmarshalArriving(7, detailArrival, detail));
  ASSERT_EQ(detail.ReleaseDetail.size(), ownedDetails.size());
  for (size_t i = 0; i < ownedDetails.size(); ++i) {
    EXPECT_EQ(Marshal(detail.ReleaseDetail[i]), Marshal(ownedDetails[i])) << i;
  }
  ASSERT_EQ(detail.ReleaseDetail[1].Instances.size(), 2u);
  EXPECT_EQ(detail.ReleaseDetail[1].Instances[1].Region, "z1");
  EXPECT_EQ(detail.ReleaseDetail[1].Instances[1].Expect, 3u);
}

TEST(Records, DeploymentTimesRoundTripAndBadCountsFail) {
  Deployment d;
  ASSERT_FALSE(
      Unmarshal(R"({"deployment_id":"d1","ctime":"2017-06-01T08:00:00Z","Status":"ok"})", d));
  EXPECT_EQ(d.Status, "ok");
  EXPECT_EQ(d.Ctime.FormatRFC3339(), "2017-06-01T08:00:00Z");
  EXPECT_EQ(Marshal(d), R"({"deployment_id":"d1","verstr":"","region":"","origin":0,"expect":0,)"
                        R"("ctime":"2017-06-01T08:00:00Z","status":"ok","message":""})");
  d.Ctime = Time::FromUnix(d.Ctime.Unix(), 500000000, d.Ctime.zone());
  EXPECT_NE(Marshal(d).find(R"("ctime":"2017-06-01T08:00:00.5Z")"), std::string::npos);

  std::vector<Deployment> list;
  Error err =
      Unmarshal(R"([{"deployment_id":"a","expect":1},{"deployment_id":"b","expect":-1}])", list);
  EXPECT_EQ(err.Text(), R"(json: cannot unmarshal number -1 into "expect" (uint32))");
  VexasAutoscalingsLogsRet logs;
  EXPECT_TRUE(Unmarshal(R"({"total":2147483648})", logs));
  ASSERT_FALSE(Unmarshal(R"({"total":-5,"logs":null})", logs));
  EXPECT_EQ(logs.Total, -5);
}

TEST(Records, MonitorSamplesKeepTwoValuesOfAnyKind) {
  std::vector<PrometheusQueryData> data;
  ASSERT_FALSE(Unmarshal(R"([{"metric":{"pod":"p1","__name__":"cpu"},)"
                         R"("values":[[1496304000,"0.5",9],[1496304060.5],null]}])",
                         data));
  ASSERT_EQ(data.size(), 1u);
  const auto& values = data[0].Values;
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0][0].number, 1496304000);
  EXPECT_EQ(values[0][1].text, "0.5");
  EXPECT_EQ(values[1][1].kind, json::Kind::kNull);
  EXPECT_EQ(Marshal(data[0]), R"({"metric":{"__name__":"cpu","pod":"p1"},)"
                              R"("values":[[1496304000,"0.5"],[1496304060.5,null],[null,null]]})");
}

TEST(Records, QueryArgumentsGiveTheirPairsInListedOrder) {
  LogSearchArgs search{"1", "2", "i-1", "ERROR", "100", "stderr"};
  auto pairs = QueryPairs(search);
  std::vector<std::pair<std::string_view, std::string_view>> want = {
      {"from", "1"},        {"to", "2"},     {"instance_id", "i-1"},
      {"keyword", "ERROR"}, {"size", "100"}, {"type", "stderr"}};
  EXPECT_EQ(pairs, want);
  EXPECT_EQ(QueryPairs(ImageTokenArgs{"app:1", "push"})[0].first, "image_name");
  EXPECT_EQ(QueryPairs(GetMonitorsArg{}).back().first, "release_ver");
  EXPECT_EQ(QueryPairs(VexasAutoscalingsLogsArgs{}).size(), 5u);
}

}  // namespace
}  // namespace morva::api
