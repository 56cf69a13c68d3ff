// One frame of a headless window over 2,000 stand-in elements in wrapping rows, each with a
// hitbox and a quad: a full redraw (layout, prepaint, paint, deferred passes, end-of-frame work
// and the frame swap), and the same tree split into cached views of which one was notified.
// Presenting is left out: the test platform renders nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "grid_elements.h"
#include "zoda/app/app.h"
#include "zoda/element/view_element.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/frame.h"
#include "zoda_test/app.h"

namespace {

using zoda::AnyElement;
using zoda::AnyView;
using zoda::App;
using zoda::Window;
using zoda_bench_grid::cells;
using zoda_bench_grid::Row;

constexpr uint32_t kElements = 2'000;
constexpr uint32_t kStrips = 20;  // cached views of 100 cells each

zoda::WindowOptions window_1000x800() {
  zoda::WindowOptions options;
  options.window_bounds = zoda::platform::WindowBounds::windowed({{}, {zoda::px(1000), zoda::px(800)}});
  return options;
}

// The root view of the full redraw.
struct Grid {
  AnyElement render(Window&, zoda::Context<Grid>&) { return cells(kElements); }
};

void BM_FrameCycle2000Elements(benchmark::State& state) {
  zoda_test::TestApp t;
  zoda::WindowHandle<Grid> handle = t.open_window<Grid>(
      [](Window&, App& app) { return app.new_entity<Grid>([](zoda::Context<Grid>&) { return Grid{}; }); },
      window_1000x800());
  t.update([&](App& app) {
    (void)app.update_window(handle, [&](AnyView, Window& window, App& inner) {
      for (auto _ : state) {
        window.refresh();
        window.draw(inner).clear(inner);
      }
      benchmark::DoNotOptimize(window.rendered_frame().hitboxes.size());
      state.counters["quads"] = static_cast<double>(window.rendered_frame().scene.quads().size());
    });
  });
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_FrameCycle2000Elements)->Name("frame_cycle_2000_elements")->Unit(benchmark::kMillisecond);

// A strip of the cached grid: 100 cells, two rows of the window's width.
struct Strip {
  AnyElement render(Window&, zoda::Context<Strip>&) { return cells(kElements / kStrips); }
};

// The root view of the cached grid: the strips, each cached at its fixed size.
struct StripGrid {
  std::vector<AnyView> strips;
  AnyElement render(Window&, zoda::Context<StripGrid>&) {
    Row column;
    column.children.reserve(strips.size());
    for (const AnyView& strip : strips) {
      zoda::style::StyleRefinement style;
      style.size.width = zoda::px(1000);
      style.size.height = zoda::px(24);
      column.children.push_back(zoda::element::into_any(AnyView(strip).cached(style)));
    }
    return zoda::element::into_any(std::move(column));
  }
};

// Every iteration notifies one strip (in turn) and draws: that strip renders, the other 19
// replay their recorded output.
void BM_FrameCycleCached(benchmark::State& state) {
  zoda_test::TestApp t;
  std::vector<zoda::EntityId> strips;
  zoda::WindowHandle<StripGrid> handle = t.open_window<StripGrid>(
      [&](Window&, App& app) {
        StripGrid grid;
        for (uint32_t i = 0; i < kStrips; ++i) {
          zoda::Entity<Strip> strip = app.new_entity<Strip>([](zoda::Context<Strip>&) { return Strip{}; });
          strips.push_back(strip.entity_id());
          grid.strips.push_back(AnyView(std::move(strip)));
        }
        return app.new_entity<StripGrid>([&](zoda::Context<StripGrid>&) { return std::move(grid); });
      },
      window_1000x800());
  auto frame = [&](std::optional<zoda::EntityId> notified) {
    t.update([&](App& app) {
      if (notified) app.notify(*notified);
      (void)app.update_window(handle, [&](AnyView, Window& window, App& inner) { window.draw(inner).clear(inner); });
    });
  };
  frame(std::nullopt);  // every strip renders once
  size_t next = 0;
  for (auto _ : state) frame(strips[next++ % kStrips]);
  t.update([&](App& app) {
    (void)app.update_window(handle, [&](AnyView, Window& window, App&) {
      state.counters["quads"] = static_cast<double>(window.rendered_frame().scene.quads().size());
      state.counters["hitboxes"] = static_cast<double>(window.rendered_frame().hitboxes.size());
    });
  });
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_FrameCycleCached)->Name("frame_cycle_cached")->Unit(benchmark::kMicrosecond);

}  // namespace
