// Rewrapping on resize: 10,000 lines of scrollback and screen rewrapped from 80 to 120
// columns and back, per iteration. The lines are of mixed length (a third wrap at 80
// columns), one in four styled, so runs, style translation and wrapping all take part.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "terminal/screen/terminal.h"

namespace {

constexpr int reflow_bench_lines = 10'000;

std::unique_ptr<terminal::Terminal> reflow_bench_terminal(bool styled) {
  terminal::Terminal::Options o;
  o.cols = 80;
  o.rows = 24;
  auto t = std::move(*terminal::Terminal::init(o));
  std::mt19937 rng(7);
  std::vector<uint32_t> line;
  for (int i = 0; i < reflow_bench_lines; ++i) {
    line.clear();
    uint32_t len = rng() % 3 == 0 ? 80 + rng() % 100 : rng() % 80;
    for (uint32_t k = 0; k < len; ++k) line.push_back(rng() % 8 == 0 ? ' ' : 'a' + rng() % 26);
    if (styled) {
      terminal::style::Style s;
      if (i % 4 == 0) s.fg_color = terminal::style::Color::palette(static_cast<uint8_t>(i % 16));
      t->screen().cursor.style = s;
      (void)t->screen().manual_style_update();
    }
    (void)t->print_slice(line);
    t->carriage_return();
    (void)t->index();
  }
  return t;
}

void reflow_bench_run(benchmark::State& state, bool styled) {
  auto t = reflow_bench_terminal(styled);
  for (auto _ : state) {
    benchmark::DoNotOptimize(t->resize(120, 24));
    benchmark::DoNotOptimize(t->resize(80, 24));
  }
  state.SetItemsProcessed(state.iterations() * 2 * reflow_bench_lines);
  state.counters["rows"] = static_cast<double>(t->screen().pages.total_rows);
}

void BM_ReflowPlain80To120(benchmark::State& state) { reflow_bench_run(state, false); }
BENCHMARK(BM_ReflowPlain80To120)->Unit(benchmark::kMillisecond);

void BM_ReflowStyled80To120(benchmark::State& state) { reflow_bench_run(state, true); }
BENCHMARK(BM_ReflowStyled80To120)->Unit(benchmark::kMillisecond);

}  // namespace
