// Aligning a million short lines, as a large log search prints them: plain
// lines pass straight through the aligner, tabbed ones are held until
// their block closes at the end.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

// The same lines through a layout, one row per record, streamed.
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

}  // namespace
