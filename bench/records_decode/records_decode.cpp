// Decoding a log-search answer of 1,000,000 records (about 190 MB), the
// largest answer the controller sends. Reports throughput over the answer's
// bytes and the peak resident memory: of the whole process (which holds the
// answer itself) and the part the decode adds on top of the answer.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "api/large_answer.h"
#include "json/codec.h"
#include "json/document.h"
#include "records/instance.h"

namespace {

constexpr int kRecords = 1000000;

// Resident bytes now, from /proc/self/statm.
double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double PeakResidentBytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024;  // reported in KiB
}

// Record i of the answer, with the comma before all but the first.
int WriteRecord(char* buf, size_t size, int i) {
  return std::snprintf(
      buf, size,
      R"(%s{"instance_id":"i-7f3a9c2b%06d","message":"2017-06-01 08:%02d:%02d INFO request )"
      R"(GET /v1/items/%d handled in %dms status=200 bytes=%d%s","timestamp":)"
      R"("2017-06-01T08:%02d:%02d.%06d+08:00","type":"%s"})",
      i ? "," : "", i % 16, i / 60 % 60, i % 60, i, i % 97, i * 7 % 100000,
      i % 50 == 0 ? R"( \"quoted\"\tnote)" : "", i / 60 % 60, i % 60, i % 1000000,
      i % 3 ? "stdout" : "stderr");
}

// Writes the answer into the room that starts at `at`, and returns its
// size: a few instances, messages of varied length with the odd escape,
// RFC 3339 time stamps.
size_t WriteAnswer(char* at) {
  constexpr std::string_view kHead = R"({"records":[)", kTail = "]}";
  char buf[512];
  size_t size = 0;
  auto append = [&](const char* text, size_t n) {
    if (at != nullptr) std::memcpy(at + size, text, n);
    size += n;
  };
  append(kHead.data(), kHead.size());
  for (int i = 0; i < kRecords; ++i) {
    append(buf, static_cast<size_t>(WriteRecord(buf, sizeof buf, i)));
  }
  append(kTail.data(), kTail.size());
  return size;
}

// The answer, written straight into the document the decode reads, sized
// exactly as the RPC layer sizes a body from its stated length, so that
// the process holds the answer once.
const morva::json::DocumentPtr& Answer() {
  static const morva::json::DocumentPtr answer = [] {
    auto doc = std::make_shared<morva::json::Document>();
    doc->Reserve(WriteAnswer(nullptr));
    doc->Fill(WriteAnswer(doc->end()));
    return doc;
  }();
  return answer;
}

// Decoding unescapes the answer's escaped strings where they stand, as the
// RPC layer's document is decoded once: each decode after the first gets
// the answer written again, outside the time measured.
void RewriteAnswer() {
  WriteAnswer(
      const_cast<char*>(Answer()->text().data()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

// Decodes the answer as the log command does, its record list's pages
// supplied ahead (fresh is api::LogAnswerPages), or with fresh null as any
// other answer is decoded.
void DecodeLogSearchAnswer(benchmark::State& state, morva::json::LargeBufferObserver* fresh) {
  const morva::json::DocumentPtr& answer = Answer();
  // Google Benchmark calls this function more than once; memory is
  // measured around the first decode of the process only, before freed
  // memory and the parser's kept buffers blur it.
  static const double before = ResidentBytes();
  static double addedPeak = 0;
  static bool measured = false;
  for (auto _ : state) {
    morva::api::LogSearchRet ret;
    morva::Error err = morva::json::UnmarshalDocument(answer, ret, fresh);
    if (err || ret.Records.size() != kRecords) {
      state.SkipWithError(err ? err.Text().c_str() : "wrong record count");
      break;
    }
    benchmark::DoNotOptimize(ret.Records.data());
    state.PauseTiming();
    if (!measured) {
      addedPeak = PeakResidentBytes() - before;
      measured = true;
    }
    ret = {};
    RewriteAnswer();
    state.ResumeTiming();
  }
  auto size = static_cast<double>(answer->size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(answer->size()));
  // bytes_per_second counts in powers of 1024; this one in powers of 1000.
  state.counters["decimal_rate"] = benchmark::Counter(
      size, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::OneK::kIs1000);
  state.counters["answer_MB"] = size / 1e6;
  state.counters["process_peak_MB"] = PeakResidentBytes() / 1e6;
  state.counters["process_peak_x"] = PeakResidentBytes() / size;
  state.counters["decode_added_x"] = addedPeak / size;
}
void BM_DecodeLogSearchAnswer(benchmark::State& state) {
  DecodeLogSearchAnswer(state, &morva::api::LogAnswerPages());
}
BENCHMARK(BM_DecodeLogSearchAnswer)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_DecodeLogSearchAnswerPagesAsWritten(benchmark::State& state) {
  DecodeLogSearchAnswer(state, nullptr);
}
BENCHMARK(BM_DecodeLogSearchAnswerPagesAsWritten)->Unit(benchmark::kMillisecond)->MinTime(2);

// The reader alone on the same answer: every value checked, none taken.
// The difference to the decode above is what building the records costs.
void BM_ReadLogSearchAnswer(benchmark::State& state) {
  const morva::json::DocumentPtr& answer = Answer();
  for (auto _ : state) {
    morva::Error err = morva::json::ReadDocument(
        *answer, nullptr, [](morva::json::Value&) { return morva::Error(); });
    if (err) {
      state.SkipWithError(err.Text().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(answer->size()));
}
BENCHMARK(BM_ReadLogSearchAnswer)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
