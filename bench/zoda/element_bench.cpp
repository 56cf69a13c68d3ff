// The element phase machine: converting, requesting, prepainting, painting and clearing a flat
// tree of stand-in elements, with the layout engine's own time left out (every element shares
// one node, laid out once).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "bench/common/allocations.h"
#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "zoda/window/input/dispatch.h"
#include "zoda/window/frame/element_arena.h"
#include "zoda_test/element_conformance.h"

namespace {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;

// A leaf on a shared layout node; one in ten carries an id.
struct Leaf : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;
  zoda::LayoutId node;
  uint32_t index;
  bool with_id;

  std::optional<zoda::ElementId> id() const {
    if (!with_id) return std::nullopt;
    return zoda::ElementId::integer(index);
  }
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*, Window&, App&) {
    return {node, {}};
  }
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels> b,
                         RequestLayoutState&, Window&, App&) {
    benchmark::DoNotOptimize(b);
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>,
             RequestLayoutState&, PrepaintState&, Window&, App&) {}
};

// Each iteration is one outermost draw, as a window's frame is: its arena clear really runs and
// the next frame reuses the arena's chunks (a draw nested in another would defer the clear).
void run_phases(benchmark::State& state, uint32_t id_every) {
  constexpr uint32_t kElements = 10'000;
  zoda_test::ElementWindow w;
  auto body = [&](zoda::AnyView, Window& window, App& app) {
    window.begin_element_frame(false, app);
    zoda::LayoutId node = window.request_layout(zoda::style::Style{}, {}, app);
    window.compute_layout(node, {zoda::AvailableSpace::definite(zoda::px(100)), zoda::AvailableSpace::definite(zoda::px(100))},
                          app);
    std::vector<AnyElement> elements;
    elements.reserve(kElements);
    uint64_t allocations = 0;
    for (auto _ : state) {
      zoda::window::ElementArenaScope scope = zoda::window::ElementArenaScope::enter(app);
      window.next_frame_dispatch_tree().clear();
      uint64_t before = bench_allocations();
      for (uint32_t i = 0; i < kElements; ++i)
        elements.push_back(zoda::element::into_any(Leaf{{}, node, i, id_every != 0 && i % id_every == 0}));
      for (AnyElement& e : elements) (void)e.request_layout(window, app);
      for (AnyElement& e : elements) (void)e.prepaint(window, app);
      for (AnyElement& e : elements) e.paint(window, app);
      elements.clear();
      allocations += bench_allocations() - before;
      std::move(scope).exit(app).clear(app);
    }
    state.counters["allocs/element"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations()) / kElements;
  };
  w.test_app().update([&](App& app) {
    if (!app.update_window(w.handle(), std::move(body))) state.SkipWithError("the window is gone");
  });
  state.SetItemsProcessed(state.iterations() * kElements);
}

// 10,000 elements, one in ten with an id (one global id path each).
void BM_ElementPhases10k(benchmark::State& state) { run_phases(state, 10); }
BENCHMARK(BM_ElementPhases10k)->Unit(benchmark::kMicrosecond);

// The same without ids, with the accessibility tree off: no heap allocation per element.
void BM_ElementPhases10kNoIds(benchmark::State& state) { run_phases(state, 0); }
BENCHMARK(BM_ElementPhases10kNoIds)->Unit(benchmark::kMicrosecond);

}  // namespace
