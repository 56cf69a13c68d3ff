// The mod runtime's host side, beside what it cannot do without:
// - sync_defaults_unchanged: the shipped-mod sync of a start with everything up to date, on a
//   table shaped like the shipped one (333 files in 21 mods, 1,672,537 bytes), beside
//   read_hash_tree, the same files opened, read and hashed by a plain loop: the sync runs before
//   the window's first frame, so it should cost little more than reading what it compares.
// - exec_true_local: a script's run of `true`, beside spawn_true, the bare start and wait.
// - run_blocking_10MiB: a program printing 10 MiB; the counter is the most the output readers
//   held at once (at most twice the 8 MiB kept of a stream).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "src/mods/content_hash.h"
#include "src/mods/exec.h"
#include "src/mods/install.h"
#include "support/process.h"

namespace {

namespace mods = mirvo_app::mods;
namespace fs = std::filesystem;

struct BenchTable {
  std::vector<std::string> paths;
  std::vector<std::string> bytes;
  std::vector<mods::ShippedFile> rows;
};

// Text-like bytes that differ from file to file.
std::string bench_bytes(size_t size, uint64_t seed) {
  std::string out(size, ' ');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& c : out) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>('a' + x % 26);
  }
  return out;
}

// 20 mods of 2 to 33 files and one of 241 with the fonts, sounds and pictures: 333 files.
const BenchTable& bench_table() {
  static const BenchTable table = [] {
    BenchTable t;
    const int small_counts[] = {2, 3, 2, 6, 2, 2, 2, 2, 7, 2, 2, 2, 2, 6, 9, 2, 2, 33, 2, 2};
    std::vector<std::pair<std::string, size_t>> files;
    for (int m = 0; m < 20; ++m)
      for (int f = 0; f < small_counts[m]; ++f)
        files.emplace_back("mod" + std::to_string(10 + m) + "/file" + std::to_string(10 + f) + ".js", 1'700);
    for (int f = 0; f < 241; ++f)
      files.emplace_back("win98/file" + std::to_string(100 + f) + ".svg", f < 20 ? 55'000 : 1'200);
    size_t total = 0;
    for (const auto& [path, size] : files) total += size;
    // The last file takes up the rest, so the table holds the shipped byte count.
    files.back().second += 1'672'537 - total;
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size(); ++i) {
      t.paths.push_back(files[i].first);
      t.bytes.push_back(bench_bytes(files[i].second, i));
    }
    for (size_t i = 0; i < files.size(); ++i) t.rows.push_back({t.paths[i], t.bytes[i]});
    return t;
  }();
  return table;
}

const std::string& bench_home() {
  static const std::string home = [] {
    std::string pattern = (fs::temp_directory_path() / "mirvo-mods-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    if (!mods::sync_defaults(pattern + "/mods", pattern + "/installed.json", bench_table().rows)) std::abort();
    return pattern;
  }();
  return home;
}

void BM_sync_defaults_unchanged(benchmark::State& state) {
  const std::string& home = bench_home();
  for (auto _ : state) {
    auto synced = mods::sync_defaults(home + "/mods", home + "/installed.json", bench_table().rows);
    if (!synced) state.SkipWithError(synced.error().message.c_str());
  }
  state.counters["files"] = double(bench_table().rows.size());
}
BENCHMARK(BM_sync_defaults_unchanged)->Unit(benchmark::kMillisecond);

void BM_read_hash_tree(benchmark::State& state) {
  const std::string& home = bench_home();
  for (auto _ : state) {
    uint64_t all = 0;
    std::string bytes;
    for (const mods::ShippedFile& row : bench_table().rows) {
      const int fd = ::open((home + "/mods/" + std::string(row.path)).c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st{};
      if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
      bytes.resize(static_cast<size_t>(st.st_size));
      if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
      ::close(fd);
      all ^= mods::fnv1a64(bytes);
    }
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_read_hash_tree)->Unit(benchmark::kMillisecond);

void BM_spawn_true(benchmark::State& state) {
  for (auto _ : state) {
    auto child = support::process::spawn({"true"}, {.out = support::process::Stdio::Null});
    if (!child) {
      state.SkipWithError(child.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(support::process::wait(child->pid));
  }
}
BENCHMARK(BM_spawn_true)->Unit(benchmark::kMicrosecond);

void BM_exec_true_local(benchmark::State& state) {
  for (auto _ : state) {
    auto ran = mods::run_blocking("true", {}, std::nullopt);
    if (!ran) {
      state.SkipWithError(ran.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(ran->code);
  }
}
BENCHMARK(BM_exec_true_local)->Unit(benchmark::kMicrosecond);

void BM_run_blocking_10MiB(benchmark::State& state) {
  mods::reset_captured_peak();
  const uint64_t before = mods::captured_bytes().now;
  for (auto _ : state) {
    auto ran = mods::run_blocking("head", {"-c", "10485760", "/dev/zero"}, std::nullopt);
    if (!ran || ran->out.size() != 8'388'608) {
      state.SkipWithError("not the first 8 MiB");
      break;
    }
  }
  state.counters["held_peak_MiB"] = double(mods::captured_bytes().peak - before) / (1 << 20);
}
BENCHMARK(BM_run_blocking_10MiB)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(10));

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ignored;
  fs::remove_all(bench_home(), ignored);
  return 0;
}
