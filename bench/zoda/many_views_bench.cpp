// A frame of a window of many cached views that all render (a thousand terminals printing at once):
// each view records the entities it read, which must cost the view's own reads, not the frame's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "grid_elements.h"
#include "zoda/app/app.h"
#include "zoda/element/view_element.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace {

using zoda::App;
using zoda::Window;

struct SmallPane {
  zoda::AnyElement render(Window&, zoda::app::Context<SmallPane>&) { return zoda_bench_grid::cells(4); }
};

struct PanesRoot {
  std::vector<zoda::AnyView> panes;
  zoda::AnyElement render(Window&, zoda::app::Context<PanesRoot>&) {
    zoda_bench_grid::Row row;
    row.children.reserve(panes.size());
    for (const zoda::AnyView& pane : panes) {
      zoda::style::StyleRefinement style;
      style.size.width = zoda::px(48);
      style.size.height = zoda::px(12);
      row.children.push_back(zoda::element::into_any(zoda::AnyView(pane).cached(style)));
    }
    return zoda::element::into_any(std::move(row));
  }
};

// One frame in which every one of `range(0)` cached views was notified and renders.
void BM_FrameOfManyRenderingViews(benchmark::State& state) {
  auto count = static_cast<uint32_t>(state.range(0));
  zoda_test::TestApp t;
  std::vector<zoda::EntityId> ids;
  zoda::WindowHandle<PanesRoot> handle = t.open_window<PanesRoot>([&](Window&, App& app) {
    PanesRoot root;
    for (uint32_t i = 0; i < count; ++i) {
      zoda::Entity<SmallPane> pane = app.new_entity<SmallPane>([](auto&) { return SmallPane{}; });
      ids.push_back(pane.entity_id());
      root.panes.emplace_back(std::move(pane));
    }
    return app.new_entity<PanesRoot>([&](auto&) { return std::move(root); });
  });
  auto frame = [&] {
    t.update([&](App& app) {
      for (zoda::EntityId id : ids) app.notify(id);
      (void)app.update_window(handle, [](zoda::AnyView, Window& window, App& inner) { window.draw(inner).clear(inner); });
    });
  };
  frame();
  for (auto _ : state) frame();
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameOfManyRenderingViews)->Arg(100)->Arg(1'000)->Unit(benchmark::kMillisecond);

}  // namespace
