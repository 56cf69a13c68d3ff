// One bounded run of `true`: a spawn, the readers and at most two 5 ms polling periods.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <string>

#include "kit/shell/host/command_runner.h"

namespace {

void BM_ProcessRunTrue(benchmark::State& state) {
  const std::atomic<bool> cancel{false};
  for (auto _ : state) {
    auto result = rizi_vivuz::process::run_bounded("true", {}, rizi_vivuz::process::script_limits, cancel);
    if (!result || result->code != 0) state.SkipWithError("true did not succeed");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ProcessRunTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under it: a bare posix_spawn of /usr/bin/true and a blocking wait, no pipes.
void BM_SpawnWaitTrue(benchmark::State& state) {
  char program[] = "/usr/bin/true";
  char* argv[] = {program, nullptr};
  char* environment[] = {nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environment) != 0 || waitpid(pid, &status, 0) != pid)
      state.SkipWithError("spawning true failed");
  }
}
BENCHMARK(BM_SpawnWaitTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
