// Aligning a million short lines, as a large log search prints them: plain
// lines pass straight through the aligner, tabbed ones are held until
// their block closes at the end. Then the same number of log records as
// JSON lines, in the log command's json and bunyan forms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "commands/log_bunyan.h"
#include "json/writer.h"
#include "records/instance.h"
#include "render/column_writer.h"
#include "render/layout.h"

namespace {

constexpr int kLines = 1'000'000;

std::string makeText(bool tabs) {
  std::string text;
  text.reserve(kLines * 40);
  for (int i = 0; i < kLines; ++i) {
    text += "2017-03-01 09:05:";
    text += std::to_string(i % 60);
    text += tabs ? "\tstdout\tline " : " stdout line ";
    text += std::to_string(i);
    text += '\n';
  }
  return text;
}

void alignText(benchmark::State& state) {
  const std::string text = makeText(state.range(0) != 0);
  size_t bytes = 0;
  for (auto _ : state) {
    size_t out = 0;
    morva::render::ColumnWriter writer([&](std::string_view chunk) { out += chunk.size(); });
    writer.Write(text);
    writer.Flush();
    benchmark::DoNotOptimize(out);
    bytes += text.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetLabel(state.range(0) ? "with tabs" : "without tabs");
}
BENCHMARK(alignText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct Line {
  std::string Message;
};

// The same lines through a layout, one row per record, streamed (in two
// passes when they have tabs, as the commands render their tables).
void renderRecords(benchmark::State& state) {
  const bool tabs = state.range(0) != 0;
  std::vector<Line> lines(kLines);
  for (int i = 0; i < kLines; ++i) {
    lines[i].Message = "2017-03-01 09:05:00" + std::string(tabs ? "\tstdout\t" : " stdout ") +
                       "line " + std::to_string(i);
  }
  using namespace morva::render;
  const Layout<std::vector<Line>> layout{Each(self, Layout<Line>{Row(&Line::Message)})};
  for (auto _ : state) {
    size_t out = 0;
    renderIdentTo(layout, lines, [&](std::string_view chunk) { out += chunk.size(); });
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetLabel(tabs ? "with tabs" : "without tabs");
}
BENCHMARK(renderRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Messages as the controller's seeded answers hold them (plain ASCII), or
// with a few escapes and non-ASCII characters in each.
std::string makeMessage(int i, bool mixed) {
  if (!mixed)
    return "seeded record " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog";
  return "record " + std::to_string(i) +
         " <b>\"caf\u00e9\"</b>\tstatus \u2192 ok & \u4e2d\u6587 done";
}

struct RecordTexts {
  std::vector<std::string> messages;
  std::vector<morva::api::Record> records;
};

RecordTexts makeRecords(bool mixed) {
  RecordTexts t;
  t.messages.reserve(kLines);
  for (int i = 0; i < kLines; ++i) t.messages.push_back(makeMessage(i, mixed));
  t.records.reserve(kLines);
  for (const std::string& m : t.messages) {
    t.records.push_back({"seed", m, "2017-03-01T09:05:00.123Z", "stdout"});
  }
  return t;
}

using morva::api::Record;
using RecordsLayout = morva::render::Layout<std::vector<Record>>;

// The log command's forms, as it declares them.
RecordsLayout jsonLayout() {
  using namespace morva::render;
  return {Each(self, Layout<Record>{Json(self), "\n"})};
}
RecordsLayout bunyanLayout() {
  using namespace morva::render;
  return {Each(
      self, Layout<Record>{Json([](const Record& r) { return morva::commands::recode_bunyan(r); }),
                           "\n"})};
}

// Throughput over the bytes written.
void renderJsonLines(benchmark::State& state, const RecordsLayout& layout) {
  const bool mixed = state.range(0) != 0;
  const RecordTexts texts = makeRecords(mixed);
  size_t bytes = 0;
  for (auto _ : state) {
    size_t out = 0;
    morva::render::renderIdentTo(layout, texts.records,
                                 [&](std::string_view chunk) { out += chunk.size(); });
    benchmark::DoNotOptimize(out);
    bytes += out;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetLabel(mixed ? "escapes and non-ASCII" : "plain ASCII");
}

void renderJson(benchmark::State& state) {
  renderJsonLines(state, jsonLayout());
}
BENCHMARK(renderJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void renderBunyan(benchmark::State& state) {
  renderJsonLines(state, bunyanLayout());
}
BENCHMARK(renderBunyan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The quoting alone, as the JSON cells do it: one writer kept for every
// text. Throughput over the bytes of the texts quoted.
void quoteTexts(benchmark::State& state) {
  const bool mixed = state.range(0) != 0;
  std::vector<std::string> messages;
  size_t total = 0;
  for (int i = 0; i < kLines / 10; ++i) {
    messages.push_back(makeMessage(i, mixed));
    total += messages.back().size();
  }
  morva::json::Writer w;
  for (auto _ : state) {
    for (const std::string& m : messages) {
      w.Clear();
      w.String(m);
      benchmark::DoNotOptimize(w.str().data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
  state.SetLabel(mixed ? "escapes and non-ASCII" : "plain ASCII");
}
BENCHMARK(quoteTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
