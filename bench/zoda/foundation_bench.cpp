// The framework's foundation: spawning on the test dispatcher, waking the Linux main loop,
// background throughput, entity handle clones, subscriber emission, the frame arena.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "bench/common/allocations.h"
#include "bench/common/smoke.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/arena.h"
#include "zoda/async/executor.h"
#include "zoda/async/subscription.h"
#include "zoda/async/ui_thread.h"
#include "zoda_linux/dispatcher.h"
#include "zoda_test/dispatcher.h"

namespace {

using zoda::Async;
using zoda::Duration;
using zoda::Task;

Async<void> nothing() { co_return; }

void BM_ForegroundSpawnRun(benchmark::State& state) {
  zoda::ui_thread::mark_ui_thread(true);
  auto dispatcher = std::make_shared<zoda_test::TestDispatcher>();
  zoda::ForegroundExecutor foreground(dispatcher);
  constexpr int kBatch = 1000;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) foreground.spawn(nothing()).detach();
    dispatcher->run_until_parked();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  zoda::ui_thread::mark_ui_thread(false);
}
BENCHMARK(BM_ForegroundSpawnRun);

// An item posted from a background thread, timed until it runs on the idle main loop.
void BM_MainQueueWake(benchmark::State& state) {
  zoda::ui_thread::mark_ui_thread(true);
  auto dispatcher = std::make_shared<zoda_linux::LinuxDispatcher>();
  zoda::ForegroundExecutor foreground(dispatcher);
  constexpr int kSamples = 2000;
  std::vector<int64_t> latencies(kSamples);
  for (auto _ : state) {
    std::atomic<int> done{0};
    std::thread poster([&] {
      for (int i = 0; i < kSamples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // the main loop parks in poll
        int64_t posted = zoda::time::monotonic_now().nanos;
        foreground
            .spawn([&latencies, &done, posted, i]() -> Async<void> {
              latencies[i] = zoda::time::monotonic_now().nanos - posted;
              done.store(i + 1, std::memory_order_release);
              co_return;
            })
            .detach();
        while (done.load(std::memory_order_acquire) != i + 1) std::this_thread::yield();
      }
    });
    dispatcher->run_main_until([&] { return done.load(std::memory_order_acquire) == kSamples; }, std::nullopt);
    poster.join();
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["p50_us"] = static_cast<double>(latencies[kSamples / 2]) / 1000.0;
  state.counters["p99_us"] = static_cast<double>(latencies[kSamples * 99 / 100]) / 1000.0;
  zoda::ui_thread::mark_ui_thread(false);
}
BENCHMARK(BM_MainQueueWake)->Iterations(bench_common::rounds(1))->Unit(benchmark::kMillisecond);

Async<void> join_all(std::vector<Task<void>>* tasks) {
  for (Task<void>& t : *tasks) co_await t;
}

// 100,000 trivial background tasks spawned and awaited, with 2 and 4 workers.
void BM_BackgroundThroughput(benchmark::State& state) {
  zoda::ui_thread::mark_ui_thread(true);
  auto dispatcher = std::make_shared<zoda_linux::LinuxDispatcher>(
      zoda_linux::DispatcherOptions{.workers = static_cast<size_t>(state.range(0))});
  zoda::BackgroundExecutor background(dispatcher);
  zoda::ForegroundExecutor foreground(dispatcher);
  constexpr int kTasks = 100'000;
  std::vector<Task<void>> tasks;
  tasks.reserve(kTasks);
  auto round = [&] {
    for (int i = 0; i < kTasks; ++i) tasks.push_back(background.spawn(nothing()));
    foreground.block(join_all(&tasks));
    tasks.clear();
  };
  round();  // the first round grows the heap (page faults), as any first burst does
  for (auto _ : state) round();
  state.SetItemsProcessed(state.iterations() * kTasks);
  zoda::ui_thread::mark_ui_thread(false);
}
BENCHMARK(BM_BackgroundThroughput)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Value {
  int n = 0;
};

void BM_HandleCloneDrop(benchmark::State& state) {
  zoda::EntityMap map;
  auto entity = map.insert(map.reserve<Value>(), Value{});
  for (auto _ : state) {
    zoda::Entity<Value> copy = entity;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleCloneDrop);

// Four threads cloning and dropping handles of one store at once (each its own entity).
void BM_HandleCloneDrop4T(benchmark::State& state) {
  static zoda::EntityMap* map = new zoda::EntityMap();  // shared by the threads, never destroyed
  auto slot = map->reserve<Value>();
  for (auto _ : state) {
    zoda::Entity<Value> copy = slot.entity();
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleCloneDrop4T)->Threads(4)->UseRealTime();

void BM_SubscriberEmit(benchmark::State& state) {
  zoda::SubscriberSet<zoda::EntityId, zoda::Callback<bool()>> set;
  int calls = 0;
  auto [subscription, activate] = set.insert(zoda::EntityId{1, 1}, [&calls] { return ++calls > 0; });
  activate();
  auto emit = [&] { set.retain(zoda::EntityId{1, 1}, [](zoda::Callback<bool()>& cb) { return cb(); }); };
  emit();
  uint64_t before = bench_allocations();
  for (auto _ : state) emit();
  state.counters["allocs_per_emit"] =
      static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SubscriberEmit);

struct Payload {
  explicit Payload(uint64_t v) : values{v} {}
  ~Payload() { benchmark::DoNotOptimize(values[0]); }
  uint64_t values[8];
};
static_assert(sizeof(Payload) == 64);

// 100,000 values of 64 bytes with destructors, stored then cleared.
void BM_ArenaAllocClear(benchmark::State& state) {
  zoda::Arena arena(1'048'576);
  auto round = [&] {
    for (uint64_t i = 0; i < 100'000; ++i) (void)arena.alloc<Payload>(i);
    arena.clear();
  };
  round();  // the first round grows the chunks and the drop list
  uint64_t before = bench_allocations();
  for (auto _ : state) round();
  state.counters["allocs_per_round"] =
      static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ArenaAllocClear)->Unit(benchmark::kMillisecond);

}  // namespace
