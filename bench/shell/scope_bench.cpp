// A host-call frame: push, the three queries natives ask most, pop. Allocation-free.
#include <benchmark/benchmark.h>

#include "bench/common/allocations.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"

namespace {

namespace scope = rizi_vivuz::scope;

void BM_ScopeFrame(benchmark::State& state) {
  // Made before the count is read, and shared by the warm frame and the timed ones, so its own
  // allocation stays out of the result.
  auto generation = zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>();
  { auto warm = scope::push(nullptr, nullptr, scope::Phase::Event, std::nullopt, {}, {}, generation); }
  // Read after the warm frame has been pushed and popped, so whatever the first push sets up once
  // is not charged to the timed frames.
  uint64_t before = bench_allocations();
  for (auto _ : state) {
    // The guard pops the frame at the end of each iteration, so the scope stack is equally deep at
    // every push.
    auto frame = scope::push(nullptr, nullptr, scope::Phase::Event, std::nullopt, {}, {}, generation);
    benchmark::DoNotOptimize(scope::current_phase());
    benchmark::DoNotOptimize(scope::current_generation());
    benchmark::DoNotOptimize(scope::current_application_generation());
  }
  state.counters["allocs/frame"] =
      static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScopeFrame);

}  // namespace

namespace {

// One poll of the deadline watchdog inside a frame, as the engine makes every few thousand turns.
void BM_WatchdogPoll(benchmark::State& state) {
  rizi_vivuz::engine::quickjs::sandbox::Watchdog watchdog;
  // One frame stays open for the whole loop; the count below starts after its push.
  auto frame = scope::push(nullptr, nullptr, scope::Phase::Render, std::nullopt, {}, {}, {});
  // Never advanced, so each poll is given the same instant.
  zoda::Instant now{0};
  uint64_t before = bench_allocations();
  for (auto _ : state) benchmark::DoNotOptimize(watchdog.should_interrupt(now));
  state.counters["allocs/poll"] =
      static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WatchdogPoll);

}  // namespace
