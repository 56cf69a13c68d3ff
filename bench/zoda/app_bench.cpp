// The application core: entity updates, notification flushes, entity creation and release,
// window updates and asset cache hits, on the headless test platform.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "zoda/app/app.h"
#include "zoda/assets/asset_cache.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

using zoda::AnyView;
using zoda::App;
using zoda::Context;
using zoda::Entity;
using zoda::Window;

struct Counter {
  int count = 0;
};
struct Root : zoda_test::DrawsNothing<Root> {};

Entity<Counter> make_counter(App& app) {
  return app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
}

// A typed update with a trivial callback and no effects: lease, call, return, end the update.
void BM_EntityUpdate(benchmark::State& state) {
  zoda_test::TestApp t;
  t.with_app([&](App& app) {
    Entity<Counter> counter = make_counter(app);
    for (auto _ : state) counter.update(app, [](Counter& c, Context<Counter>&) { ++c.count; });
    benchmark::DoNotOptimize(counter.read(app).count);
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EntityUpdate);

// A notification in an outermost update: the flush runs one observer.
void BM_NotifyFlushObserver(benchmark::State& state) {
  zoda_test::TestApp t;
  int runs = 0;
  t.with_app([&](App& app) {
    Entity<Counter> counter = make_counter(app);
    zoda::Subscription s = app.update([&](App& inner) {
      return inner.observe(counter, [&runs](Entity<Counter>, App&) { ++runs; });
    });
    for (auto _ : state) app.update([&](App& inner) { inner.notify(counter.entity_id()); });
  });
  if (runs != static_cast<int>(state.iterations())) state.SkipWithError("the observer did not run once per flush");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotifyFlushObserver);

// Create an entity, drop its last handle, and flush its release: one outermost update.
void BM_EntityCreateRelease(benchmark::State& state) {
  zoda_test::TestApp t;
  t.with_app([&](App& app) {
    for (auto _ : state) app.update([](App& inner) { benchmark::DoNotOptimize(make_counter(inner).entity_id()); });
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EntityCreateRelease);

// Lend a window out and put it back with an empty callback.
void BM_WindowUpdate(benchmark::State& state) {
  zoda_test::TestApp t;
  zoda::WindowHandle<Root> window = t.open_window<Root>(
      [](Window&, App& app) { return app.new_entity<Root>([](Context<Root>&) { return Root{}; }); });
  t.with_app([&](App& app) {
    for (auto _ : state) {
      auto result = app.update_window(window, [](AnyView, Window&, App&) {});
      benchmark::DoNotOptimize(result);
    }
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowUpdate);

// Outputs are shared (decoded images, file bytes): a hit copies a pointer.
using Bytes = std::shared_ptr<const std::string>;

zoda::Async<Bytes> load_path(std::string path) { co_return std::make_shared<const std::string>("bytes of " + path); }

struct PathAsset {
  using Source = std::string;
  using Output = Bytes;
  static uint64_t source_hash(const Source& source) {
    zoda::FxHasher hasher;
    hasher.write_bytes(source);
    return hasher.finish();
  }
  static zoda::Async<Output> load(const Source& source, App&) { return load_path(source); }
};

// cached_asset of a finished load, among a few hundred entries.
void BM_AssetCacheHit(benchmark::State& state) {
  zoda_test::TestApp t;
  const std::string wanted = "icons/folder.svg";
  t.with_app([&](App& app) {
    for (int i = 0; i < 300; ++i) (void)app.asset_entry<PathAsset>("icons/" + std::to_string(i) + ".svg");
    (void)app.asset_entry<PathAsset>(wanted);
  });
  t.run_until_parked();
  t.with_app([&](App& app) {
    for (auto _ : state) benchmark::DoNotOptimize(app.cached_asset<PathAsset>(wanted));
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AssetCacheHit);

}  // namespace
