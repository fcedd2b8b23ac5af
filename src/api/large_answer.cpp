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
    // Decoding the answer of bench/records_decode (1,000,000 records,
    // 203 MB, a record list of 64 MB) takes 105-108 ms at best and
    // 133-148 ms in the median with the list's pages supplied as they are
    // first written, one fault for each 4 KiB.
    //
    // Large pages, one fault for each 2 MB: 77-89 ms, 109-115 ms.
    platform::AdviseLargePages(data, size);
    // Two threads supplying the pages from the end while the decode writes
    // from the start: 79-88 ms, 101-122 ms; with large pages 73-76 ms,
    // 98-105 ms. The room is for records whose text has arrived already,
    // so nothing is supplied for what a peer only claims.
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
