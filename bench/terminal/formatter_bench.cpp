// Formatting throughput, in bytes of output per second: a 120 × 40 screen with 2,000 lines of
// scrollback written as plain text, VT and HTML; plain text with a point map (what search
// does); and the per-cell path alone (a substitution table turns the run path off).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "terminal/formatter/formatter.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"

namespace {

namespace tf = terminal::formatter;

std::unique_ptr<terminal::Terminal> formatter_bench_terminal() {
  terminal::Terminal::Options o;
  o.cols = 120;
  o.rows = 40;
  o.max_scrollback_bytes = 100'000'000;
  auto t = std::move(*terminal::Terminal::init(o));
  terminal::stream_terminal::Stream stream(t.get());
  std::string text;
  for (int i = 0; i < 2040; ++i) {
    // Mostly plain words, a few coloured ones, as a build log or a shell session looks.
    text += "src/module_" + std::to_string(i) + ".cpp: \x1b[32mcompiled\x1b[0m in " + std::to_string(i % 97) +
            " ms; warnings: \x1b[1;33m" + std::to_string(i % 5) + "\x1b[0m  the rest of the line is plain text\r\n";
  }
  stream.feedSlice({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return t;
}

void formatter_bench_run(benchmark::State& state, tf::Format format, bool point_map, bool per_cell) {
  auto t = formatter_bench_terminal();
  const terminal::lib::Allocator alloc = terminal::lib::c_allocator();
  const tf::CodepointMapEntry unused[] = {tf::CodepointMapEntry::to_codepoint(0x10FFF0, 0x10FFF0, '?')};
  tf::BufferWriter out(alloc);
  tf::PinMap::Map map;
  uint64_t bytes = 0;
  for (auto _ : state) {
    tf::ScreenFormatter f;
    f.screen = &t->screen();
    f.options.format = format;
    f.options.unwrap = true;
    f.options.trim = true;
    if (per_cell) f.options.codepoint_map = unused;
    if (point_map) f.pin_map = tf::PinMap{alloc, &map};
    const uint64_t before = out.writer().written();
    benchmark::DoNotOptimize(f.format(out.writer()));
    bytes += out.writer().written() - before;
    out.clear();
    map.coordinates.len = 0;
    map.nodes.len = 0;
  }
  map.deinit(alloc);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_FormatPlain(benchmark::State& state) { formatter_bench_run(state, tf::Format::plain, false, false); }
BENCHMARK(BM_FormatPlain);

void BM_FormatPlainPointMap(benchmark::State& state) { formatter_bench_run(state, tf::Format::plain, true, false); }
BENCHMARK(BM_FormatPlainPointMap);

void BM_FormatVt(benchmark::State& state) { formatter_bench_run(state, tf::Format::vt, false, false); }
BENCHMARK(BM_FormatVt);

void BM_FormatHtml(benchmark::State& state) { formatter_bench_run(state, tf::Format::html, false, false); }
BENCHMARK(BM_FormatHtml);

void BM_FormatVtPerCell(benchmark::State& state) { formatter_bench_run(state, tf::Format::vt, false, true); }
BENCHMARK(BM_FormatVtPerCell);

}  // namespace
