// Bringing a render state up to date from a 250 × 70 terminal full of coloured text with a few
// combining marks: once with every row rebuilt, once with one changed row. The `allocations`
// counter is the blocks the render state asked for per update after warming up: it should be 0.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "dededoz/dededoz.h"
#include "terminal/c/terminal.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"

namespace {

constexpr uint16_t render_bench_cols = 250;
constexpr uint16_t render_bench_rows = 70;

struct RenderBenchHeap {
  uint64_t allocations = 0;

  static void* alloc(void* ctx, size_t len, uint8_t align, uintptr_t) {
    ++static_cast<RenderBenchHeap*>(ctx)->allocations;
    void* p = nullptr;
    const size_t a = std::max<size_t>(size_t{1} << align, sizeof(void*));
    return posix_memalign(&p, a, len ? len : 1) == 0 ? p : nullptr;
  }
  static bool resize(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return false; }
  static void* remap(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return nullptr; }
  static void free(void*, void* p, size_t, uint8_t, uintptr_t) { std::free(p); }
  static constexpr dededoz_allocator_vtable vtable{alloc, resize, remap, free};
};

// A screenful of words in changing colours and weights, with an accent now and then.
std::string render_bench_screen() {
  std::mt19937 rng(21);
  std::string out;
  for (int row = 0; row < render_bench_rows; ++row) {
    int col = 0;
    while (col < render_bench_cols - 12) {
      out += "\x1b[" + std::to_string(rng() % 2) + ";3" + std::to_string(rng() % 8) + "m";
      for (int n = 2 + static_cast<int>(rng() % 8); n > 0; --n, ++col) {
        out += static_cast<char>('a' + rng() % 26);
        if (rng() % 40 == 0) out += "\xcc\x81";
      }
      out += "\x1b[0m ";
      ++col;
    }
    if (row + 1 < render_bench_rows) out += "\r\n";
  }
  return out;
}

struct RenderBench {
  RenderBenchHeap heap;
  dededoz_allocator table{&heap, &RenderBenchHeap::vtable};
  dededoz_terminal terminal = nullptr;
  dededoz_render_state state = nullptr;

  RenderBench() {
    dededoz_terminal_new(nullptr, &terminal, render_bench_cols, render_bench_rows);
    terminal::stream_terminal::Stream stream(terminal->model);
    stream.feedSlice(render_bench_screen());
    dededoz_render_state_new(&table, &state);
    // Warm up: the first updates size every row's storage.
    for (int i = 0; i < 3; ++i) {
      terminal->model->flags.screen_changed = true;
      dededoz_render_state_update(state, terminal);
    }
  }
  ~RenderBench() {
    dededoz_render_state_free(state);
    dededoz_terminal_free(terminal);
  }
};

void render_state_update_full(benchmark::State& st) {
  RenderBench b;
  const uint64_t before = b.heap.allocations;
  for (auto _ : st) {
    b.terminal->model->flags.screen_changed = true;  // forces every row to be copied
    benchmark::DoNotOptimize(dededoz_render_state_update(b.state, b.terminal));
    dededoz_render_state_clean(b.state);
  }
  st.counters["allocations"] = benchmark::Counter(static_cast<double>(b.heap.allocations - before),
                                                  benchmark::Counter::kAvgIterations);
  st.counters["rows"] = benchmark::Counter(render_bench_rows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(render_state_update_full);

void render_state_update_one_row(benchmark::State& st) {
  RenderBench b;
  const uint64_t before = b.heap.allocations;
  terminal::Screen& screen = b.terminal->model->screen();
  const terminal::PageList::Pin row = *screen.pages.pin(terminal::point::Point::active(0, render_bench_rows / 2));
  for (auto _ : st) {
    row.row().set_dirty(true);  // as printing into that row leaves it
    benchmark::DoNotOptimize(dededoz_render_state_update(b.state, b.terminal));
    dededoz_render_state_clean(b.state);
  }
  st.counters["allocations"] = benchmark::Counter(static_cast<double>(b.heap.allocations - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(render_state_update_one_row);

}  // namespace
