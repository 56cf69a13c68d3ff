// One render's handlers: a build of 10,000 pushes, its commit and 10,000 lookups, against the same
// ids put into and read from a plain hash map.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "kit/shell/runtime/callback_arena.h"

namespace {

constexpr uint64_t handlers = 10000;

void BM_CallbackBuild10k(benchmark::State& state) {
  rizi_vivuz::runtime::CallbackArena<uint64_t> arena;
  for (auto _ : state) {
    arena.begin();
    uint64_t first = 0;
    for (uint64_t i = 0; i < handlers; ++i) {
      uint64_t id = arena.push({std::nullopt, i, std::nullopt, std::nullopt});
      if (i == 0) first = id;
    }
    arena.commit();
    uint64_t sum = 0;
    for (uint64_t i = 0; i < handlers; ++i) sum += arena.get(first + i)->callback;
    benchmark::DoNotOptimize(sum);
    arena.clear();
  }
  state.SetItemsProcessed(state.iterations() * handlers);
}
BENCHMARK(BM_CallbackBuild10k);

void BM_MapInsert10k(benchmark::State& state) {
  std::unordered_map<uint64_t, uint64_t> map;
  uint64_t next = 0;
  for (auto _ : state) {
    uint64_t first = next;
    for (uint64_t i = 0; i < handlers; ++i) map.emplace(next++, i);
    uint64_t sum = 0;
    for (uint64_t i = 0; i < handlers; ++i) sum += map.find(first + i)->second;
    benchmark::DoNotOptimize(sum);
    map.clear();
  }
  state.SetItemsProcessed(state.iterations() * handlers);
}
BENCHMARK(BM_MapInsert10k);

}  // namespace
