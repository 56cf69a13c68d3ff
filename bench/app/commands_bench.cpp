// What every command pays before it acts: its current name, the colon shorthand and the
// catalogue's validation of its arguments.
#include <benchmark/benchmark.h>

#include "src/window/commands/commands.h"
#include "support/json.h"

namespace {

using namespace mirvo_app;

support::json::Value commands_bench_args(std::string_view text) { return *support::json::parse(text); }

void BM_ResolveShorthand(benchmark::State& state) {
  const support::json::Value args = commands_bench_args(R"({"pane": "p1", "argv": ["htop", "-d", "10"]})");
  for (auto _ : state) {
    window::Resolved r = window::resolve_command("pane.split:right", args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ResolveShorthand)->Unit(benchmark::kMicrosecond);

void BM_ResolveIndexShorthand(benchmark::State& state) {
  for (auto _ : state) {
    window::Resolved r = window::resolve_command("tab.select:+2", support::json::Value());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ResolveIndexShorthand)->Unit(benchmark::kMicrosecond);

// The last command of the catalogue, by an old name, with every argument it takes.
void BM_ResolveOldNameLastInCatalogue(benchmark::State& state) {
  const support::json::Value args = commands_bench_args(R"({"name": "paper"})");
  for (auto _ : state) {
    window::Resolved r = window::resolve_command("mod.open:start", args);
    benchmark::DoNotOptimize(r);
    window::Resolved last = window::resolve_command("window.maximize", support::json::Value());
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_ResolveOldNameLastInCatalogue)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
