#include "commands/deploy_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morva::commands {
namespace {

api::Deployment deployAt(std::string id, std::string_view rfc3339) {
  api::Deployment d;
  d.Id = std::move(id);
  Result<Time> t = Time::ParseRFC3339(rfc3339);
  EXPECT_FALSE(t.err) << rfc3339;
  d.Ctime = *t;
  return d;
}

std::vector<std::string> ids(const std::vector<api::Deployment>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& d : list) out.push_back(d.Id);
  return out;
}

TEST(DeploySortByTime, OrdersByInstantNotByText) {
  // Newest first as a controller may answer; as texts, "09:00+08:00"
  // sorts after "02:30Z" although it is the earlier instant.
  std::vector<api::Deployment> list = {
      deployAt("d4", "2017-06-01T03:00:00.5Z"),    deployAt("d3", "2017-06-01T03:00:00.25Z"),
      deployAt("d2", "2017-06-01T02:30:00Z"),      deployAt("d1", "2017-06-01T09:00:00+08:00"),
      deployAt("d0", "2017-05-31T23:00:00-05:00"),
  };
  deploySortByTime sorter(list);
  EXPECT_EQ(sorter.Len(), 5u);
  EXPECT_TRUE(sorter.Less(3, 2));  // 01:00Z before 02:30Z
  EXPECT_FALSE(sorter.Less(2, 3));
  EXPECT_TRUE(sorter.Less(1, 0));   // nanoseconds decide within one second
  EXPECT_FALSE(sorter.Less(0, 0));  // strictly before
  sorter.Swap(0, 4);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"d0", "d3", "d2", "d1", "d4"}));
  sorter.Sort();
  EXPECT_EQ(ids(list), (std::vector<std::string>{"d1", "d2", "d3", "d4", "d0"}));
}

}  // namespace
}  // namespace morva::commands
