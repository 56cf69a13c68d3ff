// Views: the glue around one typed view render (the entity's lease and update, its context and
// the conversion of what it rendered into an element of the frame's arena).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "zoda/app.h"
#include "zoda/element/view_element.h"
#include "zoda/window.h"
#include "zoda/window/element_arena.h"
#include "zoda_test/element_conformance.h"

namespace {

using zoda::App;
using zoda::Window;

struct Nothing : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*, Window&, App&) {
    return {};
  }
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>,
                         RequestLayoutState&, Window&, App&) {
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>,
             RequestLayoutState&, PrepaintState&, Window&, App&) {}
};

struct CounterView {
  uint64_t renders = 0;
  Nothing render(Window&, zoda::app::Context<CounterView>&) {
    ++renders;
    return {};
  }
};

// One render of a typed view through View::render, the handle cloned for it as a view element's
// render callback would hold it.
void BM_ViewRender(benchmark::State& state) {
  zoda_test::ElementWindow w;
  zoda::Entity<CounterView> view =
      w.test_app().update([](App& app) { return app.new_entity<CounterView>([](auto&) { return CounterView{}; }); });
  constexpr int kBatch = 256;  // renders per arena, cleared after each batch as frames do
  w.frame([&](Window& window, App& app) {
    for (auto _ : state) {
      zoda::window::ElementArenaScope scope = zoda::window::ElementArenaScope::enter(app);
      for (int i = 0; i < kBatch; ++i) {
        zoda::AnyElement element = zoda::view::render_view(view, window, app);
        benchmark::DoNotOptimize(element);
      }
      std::move(scope).exit(app).clear(app);
    }
  });
  state.SetItemsProcessed(state.iterations() * kBatch);  // ns per render = 1e9 / items_per_second
}
BENCHMARK(BM_ViewRender);

}  // namespace
