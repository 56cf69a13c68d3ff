// The output pump of one terminal pane: 64 MiB of coloured lines, in 16 KiB chunks as the core
// sends them, fed through the pane's pump (feed, a kind-1 acknowledgement per chunk and the
// replies, on a real connection to a stand-in core that reads and drops every frame), with a
// render snapshot taken every 33 ms as a pane on screen would. `bytes_per_second` is the pump's
// throughput; the target is at least 100 MB/s.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>

#include "src/mrc/core.h"
#include "src/terminal/terminal_view.h"
#include "zoda/app/context.h"
#include "zoda/async/time.h"
#include "zoda_test/app.h"

namespace {

namespace terminal = mirvo_app::terminal;
namespace mrc = mirvo_app::mrc;

constexpr size_t pane_bench_total = size_t(64) << 20;
constexpr size_t pane_bench_chunk = size_t(16) << 10;

// One line of 100 columns in a few colours, as a build or a test runner prints them.
std::string pane_bench_line(size_t n) {
  std::string line = "\x1b[32m" + std::to_string(n) + "\x1b[0m \x1b[1;34msrc/terminal/connection.cpp\x1b[0m:";
  line += "\x1b[38;2;200;120;40mwarning\x1b[0m: ";
  while (line.size() < 140) line += "lorem ipsum dolor sit amet ";
  line.resize(140);
  return line + "\r\n";
}

// A core that answers the hello and then reads and drops everything: the channel's far end.
std::string pane_bench_stand_in() {
  char folder[] = "/tmp/mirvo-pane-bench.XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  const std::string path = std::string(folder) + "/core";
  std::ofstream(path) << "#!/bin/sh\nread line\n"
                         "printf '%s\\n' '{\"jsonrpc\":\"2.0\",\"id\":0,\"result\":{\"generation\":1,\"version\":\"0.1.13\"}}'\n"
                         "exec cat >/dev/null\n";
  ::chmod(path.c_str(), 0700);
  return path;
}

void BM_PanePump(benchmark::State& state) {
  const std::string program = pane_bench_stand_in();
  auto core = mrc::Core::connect_program(program);
  if (!core) {
    state.SkipWithError(core.error().detailed().c_str());
    return;
  }
  std::string chunk;
  for (size_t n = 0; chunk.size() < pane_bench_chunk; ++n) chunk += pane_bench_line(n);
  chunk.resize(pane_bench_chunk);

  for (auto _ : state) {
    state.PauseTiming();
    zoda_test::TestApp t;
    // The view is never given a turn to attach: its channel is set by hand.
    auto view = t.update([&](zoda::App& app) {
      return app.new_entity<terminal::TerminalView>([&](terminal::TerminalView::Context& cx) {
        return terminal::TerminalView::attach(*core, "bench", 120, 40, cx);
      });
    });
    t.update([&](zoda::App& app) {
      view.update(app, [](terminal::TerminalView& v, terminal::TerminalView::Context&) {
        auto g = v.grid->borrow_mut();
        g->channel = 1;
        g->vt->resize(120, 40, 9, 18);
      });
    });
    std::deque<mrc::Stream> items;
    for (size_t fed = 0; fed < pane_bench_total; fed += chunk.size()) items.push_back({mrc::Stream::Bytes{chunk}});
    state.ResumeTiming();

    zoda::Instant last_frame = zoda::time::monotonic_now();
    while (!items.empty()) {
      t.update([&](zoda::App& app) {
        view.update(app, [&](terminal::TerminalView& v, terminal::TerminalView::Context& cx) {
          (void)v.pump(items, cx);
          const zoda::Instant now = zoda::time::monotonic_now();
          if ((now - last_frame).nanos >= 33'000'000) {
            benchmark::DoNotOptimize(v.grid->borrow_mut()->vt->frame());
            last_frame = now;
          }
        });
      });
    }

    state.PauseTiming();
    t.dispatcher().shutdown();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pane_bench_total));
  ::unlink(program.c_str());
  ::rmdir(program.substr(0, program.rfind('/')).c_str());
}
BENCHMARK(BM_PanePump)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same output written straight into an emulator, nothing else.
void BM_EmulatorAlone(benchmark::State& state) {
  std::string chunk;
  for (size_t n = 0; chunk.size() < pane_bench_chunk; ++n) chunk += pane_bench_line(n);
  chunk.resize(pane_bench_chunk);
  for (auto _ : state) {
    mirvo_app::vt::Vt emulator(120, 40);
    emulator.resize(120, 40, 9, 18);
    for (size_t fed = 0; fed < pane_bench_total; fed += chunk.size()) emulator.write(chunk);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pane_bench_total));
}
BENCHMARK(BM_EmulatorAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
