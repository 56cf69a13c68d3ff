// The instruments' cost on the paths they watch: one input span with tracing off (the journal
// installed, as on the UI thread), and one entry published into the journal's ring.
#include <benchmark/benchmark.h>

#include "zoda/profiler/journal.h"
#include "zoda/profiler/profiler.h"

namespace {

using zoda::profiler::WindowProfiler;
namespace journal = zoda::profiler::journal;

void profiler_span_overhead(benchmark::State& state) {
  std::optional<journal::ForegroundJournalWriter> previous = journal::replace_writer(std::nullopt);
  (void)journal::install();
  auto made = WindowProfiler::create({1, 1});
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  WindowProfiler& profiler = *made;
  for (auto _ : state) {
    profiler.begin_input("mouse_move");
    profiler.end_input(true);
  }
  profiler.record_present(zoda::time::monotonic_now(), zoda::time::monotonic_now(), false, false);
  (void)journal::replace_writer(std::move(previous));
}
BENCHMARK(profiler_span_overhead);

void journal_publish(benchmark::State& state) {
  auto [ring, publisher] = journal::ForegroundJournal::create(journal::UI_JOURNAL_SLOTS, journal::UI_JOURNAL_OVERFLOW_LIMIT);
  zoda::Instant at = zoda::time::monotonic_now();
  for (auto _ : state) {
    publisher.drain();
    publisher.publish_one(journal::Timing{journal::InputRun{at, at, "mouse_move", true}});
  }
  benchmark::DoNotOptimize(ring->published.load());
}
BENCHMARK(journal_publish);

}  // namespace
