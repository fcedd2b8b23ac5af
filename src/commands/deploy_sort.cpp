#include "commands/deploy_sort.h"

#include <algorithm>
#include <utility>

namespace morva::commands {
namespace {

bool createdBefore(const api::Deployment& a, const api::Deployment& b) {
  if (a.Ctime.Unix() != b.Ctime.Unix()) return a.Ctime.Unix() < b.Ctime.Unix();
  return a.Ctime.Nanosecond() < b.Ctime.Nanosecond();
}

}  // namespace

bool deploySortByTime::Less(size_t i, size_t j) const {
  return createdBefore(list_[i], list_[j]);
}

void deploySortByTime::Swap(size_t i, size_t j) {
  std::swap(list_[i], list_[j]);
}

void deploySortByTime::Sort() {
  std::sort(list_.begin(), list_.end(), createdBefore);
}

}  // namespace morva::commands
