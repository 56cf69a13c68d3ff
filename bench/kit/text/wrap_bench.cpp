// Soft wrapping 1 MB of prose (about 12,000 lines) in the Linux text system (DejaVu Sans at
// 14 px): every line re-wrapped at a new width, and one edited line re-wrapped. `shape_ratio` is
// the shaping calls that reached the platform divided by (lines wrapped + their rows); at most 1.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "bench/kit/text/counting_text_system.h"
#include "kit/base/input/editor/display_map/text_wrapper.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_test/app.h"

namespace {

using dedo_rive::input::ByteRange;
using dedo_rive::input::LineItem;
using dedo_rive::input::Rope;
using dedo_rive::input::TextWrapper;
using zoda::Pixels;
namespace pts = zoda::platform::text_system;
using kit_text_bench::CountingTextSystem;

struct Setup {
  CountingTextSystem* fonts = nullptr;
  std::unique_ptr<zoda_test::app::TestApp> app;
  std::string prose;

  Setup() {
    auto counting = std::make_shared<CountingTextSystem>(std::make_unique<zoda_linux::text::LinuxTextSystem>(
        std::vector<std::string>{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}));
    fonts = counting.get();
    app = std::make_unique<zoda_test::app::TestApp>(counting);
    // Words of 1 to 10 letters, lines of 2 to 24 words: about 85 bytes a line.
    std::mt19937 rng(42);
    while (prose.size() < (1u << 20)) {
      for (int words = 2 + int(rng() % 23); words-- > 0;) {
        for (int n = 1 + int(rng() % 10); n-- > 0;) prose.push_back(char('a' + rng() % 26));
        prose.push_back(words ? ' ' : '\n');
      }
    }
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

zoda::Font sans() { return zoda::font("DejaVu Sans"); }

// Lines, and rows of the lines that wrapped.
std::pair<size_t, size_t> lines_and_rows(const TextWrapper& w) {
  return {w.line_count(), w.wrap_row_count()};
}

// For comparison in the same run: every line of the text shaped once, straight on the platform.
void BM_ShapeLines1MB(benchmark::State& state) {
  Setup& s = setup();
  zoda::FontId font = *s.fonts->font_id(sans());
  for (auto _ : state) {
    for (size_t start = 0; start < s.prose.size();) {
      size_t end = s.prose.find('\n', start);
      if (end == std::string::npos) end = s.prose.size();
      zoda::FontRun run{end - start, font};
      benchmark::DoNotOptimize(s.fonts->layout_line(std::string_view(s.prose).substr(start, end - start), Pixels(14), {&run, 1}));
      start = end + 1;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.prose.size()));
}
BENCHMARK(BM_ShapeLines1MB)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(10));

void BM_RewrapWidthChange1MB(benchmark::State& state) {
  Setup& s = setup();
  Rope text(s.prose);
  TextWrapper w(sans(), Pixels(14), Pixels(400));
  s.app->with_app([&](zoda::App& cx) { w.update(text, {0, 0}, s.prose, cx); });
  size_t calls = 0, counted = 0;
  bool wide = true;
  for (auto _ : state) {
    const size_t before = s.fonts->calls;
    s.app->with_app([&](zoda::App& cx) { w.set_wrap_width(Pixels(wide ? 600 : 400), cx); });
    calls += s.fonts->calls - before;
    auto [lines, rows] = lines_and_rows(w);
    counted += lines + rows;
    wide = !wide;
  }
  state.counters["shape_ratio"] = double(calls) / double(counted);
  state.counters["lines"] = double(w.line_count());
  state.counters["rows"] = double(w.wrap_row_count());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.prose.size()));
}
BENCHMARK(BM_RewrapWidthChange1MB)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(10));

void BM_RewrapEditOneLine(benchmark::State& state) {
  Setup& s = setup();
  Rope text(s.prose);
  TextWrapper w(sans(), Pixels(14), Pixels(400));
  s.app->with_app([&](zoda::App& cx) { w.update(text, {0, 0}, s.prose, cx); });
  std::mt19937 rng(5);
  size_t calls = 0, counted = 0;
  for (auto _ : state) {
    // Types one letter into a random line, then takes it out again.
    const size_t line = rng() % w.line_count();
    const size_t at = text.line_to_offset(line) + 1;
    for (bool insert : {true, false}) {
      const size_t before = s.fonts->calls;
      Rope next = text;
      ByteRange range = insert ? ByteRange{at, at} : ByteRange{at, at + 1};
      next.splice(range, insert ? "x" : "");
      s.app->with_app([&](zoda::App& cx) { w.update(next, range, insert ? "x" : "", cx); });
      text = next;
      calls += s.fonts->calls - before;
      counted += 1 + w.buffer_line_to_wrap_row_range(line).size();
    }
  }
  state.counters["shape_ratio"] = double(calls) / double(counted);
}
BENCHMARK(BM_RewrapEditOneLine)->Unit(benchmark::kMicrosecond);

}  // namespace
