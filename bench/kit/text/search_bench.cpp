// Search in a code editor: one typed character while the search is highlighted re-matches the
// whole text (400 KB of code, the query occurring on every line); and the scan alone.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/kit/text/state_bench_fixture.h"

namespace kit_state_bench {
namespace {

using dedo_rive::input::EditorMode;
using dedo_rive::input::Selection;
using Editor = StateBenchOf<EditorMode>;
using EditorState = Editor::State;

std::string code(size_t bytes) {
  std::string out;
  out.reserve(bytes + 64);
  for (size_t i = 0; out.size() < bytes; ++i)
    out += "  let value_" + std::to_string(i) + " = compute(alpha, beta); // Keep the Value\n";
  out.resize(bytes);
  return out;
}

void BM_SearchRematch400KB(benchmark::State& bs) {
  Editor b;
  const std::string text = code(400 * 1024);
  b.with([&](EditorState& s, zoda::Window& w, EditorState::Context& cx) {
    s.set_value(text, w, cx);
    Selection query;
    query.start = 6;  // "value"
    query.end = 11;
    s.selections.replace_all({query});
    s.open_search(false, cx);
    Selection c;
    c.start = c.end = text.size() / 2;
    s.selections.replace_all({c});
  });
  size_t matches = 0;
  for (auto _ : bs) {
    b.with([&](EditorState& s, zoda::Window& w, EditorState::Context& cx) {
      s.replace_text_in_range(std::nullopt, "x", w, cx);
      matches = s.search.matcher.matches()->size();
    });
  }
  if (matches == 0) bs.SkipWithError("the search matched nothing");
  bs.counters["matches"] = static_cast<double>(matches);
  bs.SetBytesProcessed(static_cast<int64_t>(bs.iterations() * text.size()));
}
BENCHMARK(BM_SearchRematch400KB)->Unit(benchmark::kMicrosecond);

// The scan alone, for the share of the keystroke above that is matching.
void BM_SearchScan400KB(benchmark::State& bs) {
  const dedo_rive::input::Rope text(code(400 * 1024));
  const dedo_rive::input::LiteralMatcher matcher("value", true);
  size_t matches = 0;
  for (auto _ : bs) {
    matches = matcher.find_all(text).size();
    benchmark::DoNotOptimize(matches);
  }
  bs.counters["matches"] = static_cast<double>(matches);
  bs.SetBytesProcessed(static_cast<int64_t>(bs.iterations() * text.len()));
}
BENCHMARK(BM_SearchScan400KB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kit_state_bench
