// One frame of layout as a window runs it, through the bridge: 11,111 nodes (10 children a node
// over 4 levels, fixed-size leaves) requested from framework styles, the root stretched to the
// window, computed, every snapped rectangle read, and the engine cleared; and the same tree
// computed again unchanged. The engine alone on the same tree is BM_Layout10kTree.
#include <benchmark/benchmark.h>

#include <vector>

#include "zoda/style/layout_engine.h"
#include "zoda/style/style.h"

namespace {

using namespace zoda;

// The bridge only hands these on to measure callbacks, and this tree measures nothing.
struct StandIns {
  alignas(64) unsigned char window_storage[64];
  alignas(64) unsigned char app_storage[64];
  Window& window() { return *reinterpret_cast<Window*>(window_storage); }
  App& app() { return *reinterpret_cast<App*>(app_storage); }
};

Style leaf_style() {
  Style s;
  s.size = {px(10), px(10)};
  return s;
}

// Alternating rows and columns, the way an interface nests them.
Style container_style(int level) {
  Style s;
  s.display = style::Display::Flex;
  s.flex_direction = level % 2 ? style::FlexDirection::Column : style::FlexDirection::Row;
  s.padding = Edges<DefiniteLength>::all(px(1));
  s.flex_grow = 1;
  return s;
}

LayoutId request_wide(LayoutEngine& engine, std::vector<LayoutId>& all, int level, int levels) {
  LayoutId id;
  if (level == levels) {
    id = engine.request_layout(leaf_style(), px(16), 1, {});
  } else {
    LayoutId kids[10];
    for (LayoutId& kid : kids) kid = request_wide(engine, all, level + 1, levels);
    id = engine.request_layout(container_style(level), px(16), 1, kids);
  }
  all.push_back(id);
  return id;
}

void BM_BridgeFrame10k(benchmark::State& state) {
  LayoutEngine engine;
  StandIns cx;
  std::vector<LayoutId> all;
  all.reserve(11111);
  const Size<AvailableSpace> space{AvailableSpace::definite(px(1920)), AvailableSpace::definite(px(1080))};
  for (auto _ : state) {
    all.clear();
    LayoutId root = request_wide(engine, all, 0, 4);
    engine.stretch_auto_size_to_fill(root, {px(1920), px(1080)}, 1);
    engine.compute_layout(root, space, 1, cx.window(), cx.app());
    for (LayoutId id : all) benchmark::DoNotOptimize(engine.layout_bounds(id, 1));
    engine.clear();
  }
  state.counters["nodes"] = double(all.size());
}
BENCHMARK(BM_BridgeFrame10k)->Unit(benchmark::kMillisecond);

// The same tree computed a second time in the same space after its rectangles were read, as a
// window does when a frame lays out its root twice; the engine alone is BM_RelayoutSameSpace.
void BM_BridgeRelayoutSameSpace(benchmark::State& state) {
  LayoutEngine engine;
  StandIns cx;
  std::vector<LayoutId> all;
  const Size<AvailableSpace> space{AvailableSpace::definite(px(1920)), AvailableSpace::definite(px(1080))};
  LayoutId root = request_wide(engine, all, 0, 4);
  engine.compute_layout(root, space, 1, cx.window(), cx.app());
  for (LayoutId id : all) benchmark::DoNotOptimize(engine.layout_bounds(id, 1));
  for (auto _ : state) {
    engine.compute_layout(root, space, 1, cx.window(), cx.app());
    benchmark::DoNotOptimize(engine.layout_bounds(all.front(), 1));
  }
  state.counters["cached_rectangles"] = double(engine.cached_rectangles());
}
BENCHMARK(BM_BridgeRelayoutSameSpace)->Unit(benchmark::kMicrosecond);

}  // namespace
