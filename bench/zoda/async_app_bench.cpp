// A foreground task coming back to the App: upgrade the weak handle, borrow the App, run one
// update with nothing to flush, end it.
#include <benchmark/benchmark.h>

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda_test/app.h"

namespace {

void BM_AsyncAppUpdate(benchmark::State& state) {
  zoda_test::TestApp t;
  zoda::AsyncApp cx = t.with_app([](zoda::App& app) { return app.to_async(); });
  uint64_t depth = 0;
  for (auto _ : state) depth += cx.update([](zoda::App& app) { return app.update_depth(); });
  benchmark::DoNotOptimize(depth);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsyncAppUpdate);

}  // namespace
