// Reading the state files at start: a shared.json of many small members, read whole by the shared
// store (up to its 1 MiB limit), and the object reading every record goes through (a window.json
// of 260,000 members, 4 MiB). Both must grow linearly with the member count: the time per member
// stays flat from 1,000 to 260,000 members.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "src/mods/shared.h"
#include "src/place/place.h"
#include "support/json.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;

std::string many_members(int64_t count) {
  std::string text = "{";
  for (int64_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  return text + "}";
}

const std::string& bench_folder() {
  static const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "mirvo-state-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

void BM_SharedStoreLoad(benchmark::State& state) {
  const std::string path = bench_folder() + "/shared-" + std::to_string(state.range(0)) + ".json";
  std::ofstream(path, std::ios::binary) << many_members(state.range(0));
  for (auto _ : state) {
    auto store = mirvo_app::mods::SharedStore::load(path);
    benchmark::DoNotOptimize(store);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  fs::remove(path);
}
// 80,000 members are about 1 MiB, the file's limit.
BENCHMARK(BM_SharedStoreLoad)->Arg(1000)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_PlaceParse(benchmark::State& state) {
  const std::string text = many_members(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(mirvo_app::place::parse(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlaceParse)->Arg(1000)->Arg(10000)->Arg(260000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
