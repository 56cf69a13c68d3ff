// Speed of the layout engine on the tree shapes published figures of other engines use: a wide
// tree of 10,000 leaves (10 children per node, 4 levels) and a deep one of 4,000 nodes in 12
// levels, each laid out with cold caches (built afresh, not timed); a second computation of an
// unchanged tree; and how often a wrapping row of 1,000 measured leaves asks for a measurement.
#include <benchmark/benchmark.h>

#include <vector>

#include "zoda_layout/layout.h"

namespace {

using namespace zoda_layout;

constexpr Size<AvailableSpace> kSpace{AvailableSpace::definite(1920), AvailableSpace::definite(1080)};

Style leaf_style() {
  Style s;
  s.size = {Length::points(10), Length::points(10)};
  return s;
}

// Alternating rows and columns, the way an interface nests them.
Style container_style(int level) {
  Style s;
  s.flex_direction = level % 2 ? FlexDirection::Column : FlexDirection::Row;
  s.padding = {Length::points(1), Length::points(1), Length::points(1), Length::points(1)};
  s.flex_grow = 1;
  return s;
}

NodeId build_wide(Engine& e, int level, int levels) {
  if (level == levels) return e.new_leaf(leaf_style());
  std::vector<NodeId> kids;
  for (int i = 0; i < 10; i++) kids.push_back(build_wide(e, level + 1, levels));
  return e.new_node(container_style(level), kids);
}

// A binary tree cut off at `budget` nodes, 12 levels deep.
NodeId build_deep(Engine& e, int level, int& budget) {
  budget--;
  if (level == 11 || budget < 2) return e.new_leaf(leaf_style());
  std::vector<NodeId> kids;
  for (int i = 0; i < 2 && budget > 0; i++) kids.push_back(build_deep(e, level + 1, budget));
  return e.new_node(container_style(level), kids);
}

void BM_Layout10kTree(benchmark::State& state) {
  Engine e;
  for (auto _ : state) {
    state.PauseTiming();
    e.clear();
    NodeId root = build_wide(e, 0, 4);
    state.ResumeTiming();
    e.compute_layout(root, kSpace);
    benchmark::DoNotOptimize(e.layout(root));
  }
  state.counters["nodes"] = double(e.node_count());
}
BENCHMARK(BM_Layout10kTree)->Unit(benchmark::kMillisecond);

void BM_LayoutDeep4k(benchmark::State& state) {
  Engine e;
  for (auto _ : state) {
    state.PauseTiming();
    e.clear();
    int budget = 4000;
    NodeId root = build_deep(e, 0, budget);
    state.ResumeTiming();
    e.compute_layout(root, kSpace);
    benchmark::DoNotOptimize(e.layout(root));
  }
  state.counters["nodes"] = double(e.node_count());
}
BENCHMARK(BM_LayoutDeep4k)->Unit(benchmark::kMillisecond);

void BM_RelayoutSameSpace(benchmark::State& state) {
  Engine e;
  NodeId root = build_wide(e, 0, 4);
  e.compute_layout(root, kSpace);
  for (auto _ : state) {
    e.compute_layout(root, kSpace);
    benchmark::DoNotOptimize(e.layout(root));
  }
}
BENCHMARK(BM_RelayoutSameSpace)->Unit(benchmark::kMicrosecond);

// Text-like leaves: the narrower, the taller.
Size<float> measure_text(NodeId, void*, const MeasureInput& in) {
  float w = in.known_width.value_or(in.available_width.kind == AvailableSpace::Kind::MinContent ? 20 : 60);
  return {w, 1200.0f / w};
}

void BM_LayoutWrappingRowMeasured1k(benchmark::State& state) {
  Engine e;
  auto measure = measure_text;
  uint64_t calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.clear();
    std::vector<NodeId> leaves;
    for (int i = 0; i < 1000; i++) leaves.push_back(e.new_measured_leaf(Style{}, nullptr));
    Style row;
    row.flex_wrap = FlexWrap::Wrap;
    row.gap = {Length::points(4), Length::points(4)};
    NodeId root = e.new_node(row, leaves);
    state.ResumeTiming();
    e.compute_layout(root, kSpace, MeasureFunction::of(measure));
    calls = e.stats().measure_calls;
  }
  state.counters["measure_calls_per_leaf"] = double(calls) / 1000.0;
}
BENCHMARK(BM_LayoutWrappingRowMeasured1k)->Unit(benchmark::kMicrosecond);

}  // namespace
