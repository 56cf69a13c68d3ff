// Printing throughput: plain ASCII through the slice fast path and one code point at a
// time, styled text, wide characters, and text with combining marks in grapheme mode. Each
// run prints lines of 78 characters and a line feed into an 80 × 24 terminal with
// scrollback, so scrolling is part of the cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "terminal/screen/terminal.h"

namespace {

std::unique_ptr<terminal::Terminal> print_bench_terminal() {
  terminal::Terminal::Options o;
  o.cols = 80;
  o.rows = 24;
  o.max_scrollback_bytes = 10'000'000;
  return std::move(*terminal::Terminal::init(o));
}

std::vector<uint32_t> print_bench_line(uint32_t first, uint32_t span) {
  std::vector<uint32_t> line;
  for (uint32_t i = 0; i < 78; ++i) line.push_back(first + i % span);
  return line;
}

void print_bench_run(benchmark::State& state, const std::vector<uint32_t>& line, bool slice, bool graphemes = false) {
  auto t = print_bench_terminal();
  t->mode_state.set(terminal::modes::Mode::grapheme_clusters, graphemes);
  for (auto _ : state) {
    if (slice) {
      benchmark::DoNotOptimize(t->print_slice(line));
    } else {
      for (uint32_t cp : line) benchmark::DoNotOptimize(t->print(cp));
    }
    t->carriage_return();
    benchmark::DoNotOptimize(t->index());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}

void BM_PrintSliceAscii(benchmark::State& state) { print_bench_run(state, print_bench_line('!', 90), true); }
BENCHMARK(BM_PrintSliceAscii);

void BM_PrintEachAscii(benchmark::State& state) { print_bench_run(state, print_bench_line('!', 90), false); }
BENCHMARK(BM_PrintEachAscii);

void BM_PrintSliceStyled(benchmark::State& state) {
  auto t = print_bench_terminal();
  auto line = print_bench_line('a', 26);
  uint8_t n = 0;
  for (auto _ : state) {
    terminal::style::Style s;
    s.fg_color = terminal::style::Color::palette(static_cast<uint8_t>(n++ % 16));
    t->screen().cursor.style = s;
    benchmark::DoNotOptimize(t->screen().manual_style_update());
    benchmark::DoNotOptimize(t->print_slice(line));
    t->carriage_return();
    benchmark::DoNotOptimize(t->index());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_PrintSliceStyled);

void BM_PrintSliceWide(benchmark::State& state) {
  std::vector<uint32_t> line(39, 0x4E00);
  print_bench_run(state, line, true);
}
BENCHMARK(BM_PrintSliceWide);

void BM_PrintSliceCombining(benchmark::State& state) {
  std::vector<uint32_t> line;
  for (int i = 0; i < 39; ++i) {
    line.push_back('e');
    line.push_back(0x301);
  }
  print_bench_run(state, line, true, true);
}
BENCHMARK(BM_PrintSliceCombining);

}  // namespace
