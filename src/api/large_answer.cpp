#include "api/large_answer.h"

#include <memory>
#include <utility>

#include "platform/memory.h"

namespace morva::api {
namespace {

class Warming final : public json::LargeBufferObserver::Work {
 public:
  explicit Warming(std::unique_ptr<platform::PageWarmer> warmer) : warmer_(std::move(warmer)) {}

 private:
  std::unique_ptr<platform::PageWarmer> warmer_;
};

class AnswerPages final : public json::LargeBufferObserver {
 public:
  // `morvactl log --show simple` of bench/log_search (1,000,000 records, a
  // 156 MB answer) takes 488 ms in the median of 15 runs with the pages of
  // the answer and the record list supplied as they are first written, one
  // fault for each 4 KiB, and 295 ms with large pages, one fault for each
  // 2 MB: the system clears a large page when it is first written, so at
  // most one is taken ahead of what has arrived.
  void Reserved(void* data, size_t size) override { platform::AdviseLargePages(data, size); }

  // Decoding the answer of bench/records_decode (1,000,000 records,
  // 203 MB, a record list of 64 MB) takes 112 ms at best and 130 ms in
  // the median of 15 runs with the list's pages supplied as they are first
  // written, 76 ms and 112 ms on large pages (Reserved). Two threads
  // supplying the pages from the end while the decode writes from the
  // start bring it to 74 ms and 80 ms (79 ms and 112 ms on small pages).
  // The room is for records that are there or whose text has arrived, so
  // nothing is supplied for what a peer only claims.
  std::unique_ptr<Work> Filling(void* data, size_t size) override {
    std::unique_ptr<platform::PageWarmer> warmer = platform::WarmPages(data, size);
    if (!warmer) return nullptr;
    return std::make_unique<Warming>(std::move(warmer));
  }

  // A list of 64 MB moved into room twice its size was held twice while
  // it moved: the peak of `morvactl log` of 1,000,000 records moved from
  // 1.48x to 1.77x the answer with the moment of the last move.
  void Passed(void* data, size_t size) override { platform::ReleasePages(data, size); }
};

}  // namespace

json::LargeBufferObserver& LogAnswerPages() {
  static AnswerPages pages;
  return pages;
}

}  // namespace morva::api
