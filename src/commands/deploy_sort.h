// Deploys ordered by creation time, oldest first.
#pragma once

#include <cstddef>
#include <vector>

#include "records/deployment.h"

namespace morva::commands {

// Orders a list in place by the instants of the creation times (seconds,
// then nanoseconds), so deploys stamped in different offsets still come in
// the order they happened. Deploys created at the same instant keep no
// particular order.
class deploySortByTime {
 public:
  explicit deploySortByTime(std::vector<api::Deployment>& list) : list_(list) {}

  size_t Len() const { return list_.size(); }
  // Whether deploy i was created strictly before deploy j.
  bool Less(size_t i, size_t j) const;
  void Swap(size_t i, size_t j);
  void Sort();

 private:
  std::vector<api::Deployment>& list_;
};

}  // namespace morva::commands
