// How long a mod waits when it starts watching a big folder: start_folder on a tree of 20,000
// folders (a project with its node_modules, say). The watches below the first few hundred
// folders are added by the watcher's own thread afterwards, so this is the caller's share.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/common/smoke.h"
#include "src/files/files.h"

namespace {

namespace files = mirvo_app::files;
namespace fs = std::filesystem;

// 200 folders of 100 folders each, made once.
const std::string& big_tree() {
  static const std::string root = [] {
    std::string pattern = (fs::temp_directory_path() / "mirvo-files-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    for (int i = 0; i < 200; ++i)
      for (int k = 0; k < 100; ++k) fs::create_directories(pattern + "/p" + std::to_string(i) + "/m" + std::to_string(k));
    return pattern;
  }();
  return root;
}

void BM_StartFolderOnTwentyThousandFolders(benchmark::State& state) {
  const std::string& root = big_tree();
  for (auto _ : state) {
    auto stop = files::start_folder(root);
    if (!stop) {
      state.SkipWithError(stop.error().c_str());
      break;
    }
    state.PauseTiming();
    stop->reset();  // the folder's thread ends, and its watcher with it
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartFolderOnTwentyThousandFolders)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(5));

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ignored;
  fs::remove_all(big_tree(), ignored);
  return 0;
}
