#include "api/large_answer.h"

#include <memory>
#include <utility>

#include "platform/memory.h"

namespace morva::api {
namespace {

class Warming final : public json::FreshRoom::Work {
 public:
  explicit Warming(std::unique_ptr<platform::PageWarmer> warmer) : warmer_(std::move(warmer)) {}

 private:
  std::unique_ptr<platform::PageWarmer> warmer_;
};

class RecordPages final : public json::FreshRoom {
 public:
  std::unique_ptr<Work> Filling(void* data, size_t size) override {
    // FIGURES
    platform::AdviseLargePages(data, size);
    std::unique_ptr<platform::PageWarmer> warmer = platform::WarmPages(data, size);
    if (!warmer) return nullptr;
    return std::make_unique<Warming>(std::move(warmer));
  }
};

}  // namespace

json::FreshRoom& LogRecordPages() {
  static RecordPages pages;
  return pages;
}

}  // namespace morva::api
