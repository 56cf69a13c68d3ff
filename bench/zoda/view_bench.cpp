// Views: the glue around one typed view render (the entity's lease and update, its context and
// the conversion of what it rendered into an element of the frame's arena), and the frames of a
// cached view that replays its last frame against those in which it renders.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "grid_elements.h"
#include "zoda/app/app.h"
#include "zoda/element/view_element.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/element_arena.h"
#include "zoda_test/app.h"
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
  // In a window update but outside a frame: an enclosing arena scope would defer every clear and
  // the arena would grow through the whole run.
  w.test_app().update([&](App& app) {
    (void)app.update_window(w.handle(), [&](zoda::AnyView, Window& window, App& inner) {
      for (auto _ : state) {
        zoda::window::ElementArenaScope scope = zoda::window::ElementArenaScope::enter(inner);
        for (int i = 0; i < kBatch; ++i) {
          zoda::AnyElement element = zoda::view::render_view(view, window, inner);
          benchmark::DoNotOptimize(element);
        }
        std::move(scope).exit(inner).clear(inner);
      }
    });
  });
  state.SetItemsProcessed(state.iterations() * kBatch);  // ns per render = 1e9 / items_per_second
}
BENCHMARK(BM_ViewRender);

// A view of 1,000 stand-in cells (a hitbox and a quad each), drawn cached by the root view.
struct ThousandCells {
  zoda::AnyElement render(Window&, zoda::app::Context<ThousandCells>&) { return zoda_bench_grid::cells(1'000); }
};

struct CachingRoot {
  zoda::AnyView cached;
  zoda::AnyElement render(Window&, zoda::app::Context<CachingRoot>&) {
    zoda::style::StyleRefinement style;
    style.size.width = zoda::px(800);
    style.size.height = zoda::px(200);
    return zoda::element::into_any(zoda::AnyView(cached).cached(style));
  }
};

// One frame of a window whose root holds the cached view: with `miss`, the view is notified
// first and renders; without, it replays its last frame.
void cached_view_frames(benchmark::State& state, bool miss) {
  zoda_test::TestApp t;
  std::optional<zoda::EntityId> content;
  zoda::WindowHandle<CachingRoot> handle = t.open_window<CachingRoot>([&](Window&, App& app) {
    zoda::Entity<ThousandCells> cells = app.new_entity<ThousandCells>([](auto&) { return ThousandCells{}; });
    content = cells.entity_id();
    return app.new_entity<CachingRoot>([&](auto&) { return CachingRoot{zoda::AnyView(std::move(cells))}; });
  });
  auto frame = [&](bool notify) {
    t.update([&](App& app) {
      if (notify) app.notify(*content);
      (void)app.update_window(handle, [](zoda::AnyView, Window& window, App& inner) { window.draw(inner).clear(inner); });
    });
  };
  frame(false);
  for (auto _ : state) frame(miss);
}
void BM_CachedViewHit(benchmark::State& state) { cached_view_frames(state, false); }
void BM_CachedViewMiss(benchmark::State& state) { cached_view_frames(state, true); }
BENCHMARK(BM_CachedViewHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedViewMiss)->Unit(benchmark::kMicrosecond);

}  // namespace
