// The emulator handle: what one pane holds in memory with a full history, what a frame's
// snapshot costs when every row changed and when nothing did, and how fast output goes through
// it, each beside the terminal library alone.
//
// Memory: a 120 x 40 pane fed 10,040 coloured lines (its history full: the 10 MB byte limit
// stops it a little short of 10,000 lines of 120 cells) and painted once. `total_MB` is what
// the process holds in memory for it (resident size, before against after; the library maps its
// pages itself, so the heap's count would miss them), `library_MB` what the terminal library
// reports for its pages, and `app_MB` the application's own share: the handle, its shared
// record and the row cache of the last frame. Targets: total <= 12 MB, app <= 1 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <memory>
#include <string>

#include "bench/common/smoke.h"
#include "src/vt/vt.h"

namespace {

namespace vt = mirvo_app::vt;

// Bytes of the process in memory.
size_t vt_bench_resident() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// One line of 100 characters in a few colours, as a compiler or a test runner prints them.
std::string vt_bench_line(size_t n) {
  std::string line = "\x1b[32m" + std::to_string(n) + "\x1b[0m \x1b[1;34msrc/vt/snapshot.cpp\x1b[0m:";
  line += "\x1b[38;2;200;120;40mwarning\x1b[0m: ";
  while (line.size() < 130) line += "lorem ipsum dolor sit amet ";
  line.resize(130);
  return line + "\r\n";
}

// The application's own bytes: the handle, its shared record and the cells of the row cache.
size_t vt_bench_app_bytes(const vt::Vt& v) {
  size_t bytes = sizeof(vt::Vt) + sizeof(vt::Shared) + v.shared->replies.capacity();
  bytes += v.rows_cache.bucket_count() * sizeof(void*);
  for (const auto& [identity, cached] : v.rows_cache) {
    bytes += sizeof(identity) + sizeof(cached) + 2 * sizeof(void*);  // the map's node
    if (!cached.cells) continue;
    bytes += 2 * sizeof(size_t) + cached.cells->capacity() * sizeof(vt::Cell);  // the shared list
    for (const vt::Cell& cell : *cached.cells)
      if (cell.text.capacity() > std::string().capacity()) bytes += cell.text.capacity() + 1;
  }
  if (v.placements_cache) bytes += v.placements_cache->capacity() * sizeof(vt::PlacedImage);
  return bytes;
}

void BM_PaneMemoryWithFullHistory(benchmark::State& state) {
  std::string output;
  for (size_t n = 0; n < 10'040; ++n) output += vt_bench_line(n);
  for (auto _ : state) {
    size_t before = vt_bench_resident();
    auto pane = std::make_unique<vt::Vt>(120, 40);
    pane->resize(120, 40, 18, 36);
    for (size_t at = 0; at < output.size(); at += 65'536) pane->write(std::string_view(output).substr(at, 65'536));
    vt::Snapshot snapshot = pane->frame();
    benchmark::DoNotOptimize(snapshot);
    size_t total = vt_bench_resident() - before;
    dededoz_terminal_memory memory{};
    memory.size = sizeof memory;
    (void)dededoz_terminal_get(pane->terminal, DEDEDOZ_TERMINAL_DATA_MEMORY, &memory);
    uint64_t scrollback = 0;
    (void)dededoz_terminal_get(pane->terminal, DEDEDOZ_TERMINAL_DATA_SCROLLBACK_ROWS, &scrollback);
    state.counters["total_MB"] = double(total) / 1e6;
    state.counters["library_MB"] =
        double(memory.primary_pool_bytes + memory.alternate_pool_bytes + memory.primary_compressed_bytes +
               memory.alternate_compressed_bytes) /
        1e6;
    state.counters["app_MB"] = double(vt_bench_app_bytes(*pane)) / 1e6;
    state.counters["history_lines"] = double(scrollback);
  }
}
BENCHMARK(BM_PaneMemoryWithFullHistory)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(1));

// A bare library terminal of 120 x 40 with the pane's history limits and grapheme clustering.
dededoz_terminal vt_bench_library_terminal() {
  dededoz_terminal terminal = nullptr;
  if (dededoz_terminal_new(nullptr, &terminal, 120, 40) != DEDEDOZ_OK) std::abort();
  uint64_t bytes = 10'000'000, lines = 10'000;
  (void)dededoz_terminal_set(terminal, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_BYTES, &bytes);
  (void)dededoz_terminal_set(terminal, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_LINES, &lines);
  dededoz_mode_value graphemes{2027, true};
  (void)dededoz_terminal_set(terminal, DEDEDOZ_TERMINAL_OPT_MODE_DEFAULT, &graphemes);
  return terminal;
}

// The baseline: the library's terminal alone, with the pane's history limits, fed the same.
void BM_LibraryMemoryWithFullHistory(benchmark::State& state) {
  std::string output;
  for (size_t n = 0; n < 10'040; ++n) output += vt_bench_line(n);
  for (auto _ : state) {
    size_t before = vt_bench_resident();
    dededoz_terminal terminal = vt_bench_library_terminal();
    dededoz_terminal_vt_write(terminal, reinterpret_cast<const uint8_t*>(output.data()), output.size());
    state.counters["total_MB"] = double(vt_bench_resident() - before) / 1e6;
    dededoz_terminal_free(terminal);
  }
}
BENCHMARK(BM_LibraryMemoryWithFullHistory)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(1));

// A 200 x 50 grid full of coloured text.
std::unique_ptr<vt::Vt> vt_bench_full_grid() {
  auto pane = std::make_unique<vt::Vt>(200, 50);
  pane->resize(200, 50, 18, 36);
  std::string screen;
  for (int row = 0; row < 50; ++row) {
    screen += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int col = 0; col < 200; col += 10) screen += "\x1b[3" + std::to_string((row + col) % 8) + "mabcdefghij";
  }
  pane->write(screen);
  return pane;
}

void BM_SnapshotEveryRowChanged(benchmark::State& state) {
  std::unique_ptr<vt::Vt> pane = vt_bench_full_grid();
  vt::TerminalTheme themes[2] = {pane->theme, pane->theme};
  themes[1].ansi[1] = {1, 2, 3};
  size_t flip = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pane->set_theme(themes[++flip % 2]);  // a palette change: every row is rebuilt
    state.ResumeTiming();
    vt::Snapshot snapshot = pane->frame();
    if (!snapshot.changed) state.SkipWithError("the frame reused rows");
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_SnapshotEveryRowChanged)->Unit(benchmark::kMicrosecond);

void BM_SnapshotNothingChanged(benchmark::State& state) {
  std::unique_ptr<vt::Vt> pane = vt_bench_full_grid();
  pane->frame();
  for (auto _ : state) {
    vt::Snapshot snapshot = pane->frame();
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_SnapshotNothingChanged)->Unit(benchmark::kMicrosecond);

// 64 MiB of coloured lines in 64 KiB chunks, the pieces the core sends.
const std::string& vt_bench_flood() {
  static const std::string flood = [] {
    std::string out;
    for (size_t n = 0; out.size() < (64u << 20); ++n) out += vt_bench_line(n);
    return out;
  }();
  return flood;
}

// Feeding through the handle, with a snapshot every 4 MiB (a 33 ms frame at about 120 MB/s).
void BM_WriteColouredLines(benchmark::State& state) {
  const std::string& flood = vt_bench_flood();
  for (auto _ : state) {
    vt::Vt pane(120, 40);
    pane.resize(120, 40, 18, 36);
    for (size_t at = 0; at < flood.size(); at += 65'536) {
      pane.write(std::string_view(flood).substr(at, 65'536));
      if (at % (4u << 20) == 0) benchmark::DoNotOptimize(pane.frame());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * flood.size()));
}
BENCHMARK(BM_WriteColouredLines)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(3));

// The baseline: the library's terminal with the pane's history limits and grapheme mode, fed the
// same chunks directly.
void BM_LibraryWriteColouredLines(benchmark::State& state) {
  const std::string& flood = vt_bench_flood();
  for (auto _ : state) {
    dededoz_terminal terminal = vt_bench_library_terminal();
    for (size_t at = 0; at < flood.size(); at += 65'536)
      dededoz_terminal_vt_write(terminal, reinterpret_cast<const uint8_t*>(flood.data() + at),
                                std::min<size_t>(65'536, flood.size() - at));
    dededoz_terminal_free(terminal);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * flood.size()));
}
BENCHMARK(BM_LibraryWriteColouredLines)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(3));

}  // namespace

BENCHMARK_MAIN();
