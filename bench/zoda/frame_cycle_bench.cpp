// One full frame of a headless window: the root view renders 2,000 stand-in elements in a
// wrapping row, each with a hitbox and a quad; every iteration refreshes the window, draws
// (layout, prepaint, paint, deferred passes, end-of-frame work and the frame swap) and clears
// the element arena. Presenting is left out: the test platform renders nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "zoda/app.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/style.h"
#include "zoda/window.h"
#include "zoda/window/frame.h"
#include "zoda_test/app.h"

namespace {

using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Window;
using zoda::element::NoState;
using zoda::inspector::InspectorElementId;
using zoda::layout_engine::LayoutId;

constexpr uint32_t kElements = 2'000;

zoda::scene::Quad quad_at(Bounds<Pixels> bounds, float scale) {
  zoda::scene::Quad quad;
  quad.bounds = {{zoda::ScaledPixels(bounds.origin.x.value * scale), zoda::ScaledPixels(bounds.origin.y.value * scale)},
                 {zoda::ScaledPixels(bounds.size.width.value * scale),
                  zoda::ScaledPixels(bounds.size.height.value * scale)}};
  quad.content_mask.bounds = quad.bounds;
  return quad;
}

// A 12x12 box with a hitbox and a quad.
struct Cell : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = zoda::HitboxId;

  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    zoda::style::Style style;
    style.size = {zoda::px(12), zoda::px(12)};
    return {w.request_layout(std::move(style), {}, a), {}};
  }
  zoda::HitboxId prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&,
                          Window& w, App&) {
    return w.insert_hitbox(bounds, zoda::HitboxMode::PassThrough).id;
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&,
             zoda::HitboxId&, Window& w, App&) {
    w.next_frame().scene.insert_primitive(quad_at(bounds, w.scale_factor()));
  }
};

// A wrapping row of children.
struct Row : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  std::vector<AnyElement> children;

  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    std::vector<LayoutId> ids;
    ids.reserve(children.size());
    for (AnyElement& child : children) ids.push_back(child.request_layout(w, a));
    zoda::style::Style style;
    style.flex_wrap = zoda::style::FlexWrap::Wrap;
    return {w.request_layout(std::move(style), ids, a), {}};
  }
  NoState prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window& w,
                   App& a) {
    for (AnyElement& child : children) (void)child.prepaint(w, a);
    return {};
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window& w,
             App& a) {
    for (AnyElement& child : children) child.paint(w, a);
  }
};

// The root view.
struct Grid {
  AnyElement render(Window&, zoda::Context<Grid>&) {
    Row row;
    row.children.reserve(kElements);
    for (uint32_t i = 0; i < kElements; ++i) row.children.push_back(zoda::element::into_any(Cell{}));
    return zoda::element::into_any(std::move(row));
  }
};

void BM_FrameCycle2000Elements(benchmark::State& state) {
  zoda_test::TestApp t;
  zoda::WindowOptions options;
  options.window_bounds = zoda::platform::WindowBounds::windowed({{}, {zoda::px(1000), zoda::px(800)}});
  zoda::WindowHandle<Grid> handle = t.open_window<Grid>(
      [](Window&, App& app) { return app.new_entity<Grid>([](zoda::Context<Grid>&) { return Grid{}; }); },
      std::move(options));
  t.update([&](App& app) {
    (void)app.update_window(handle, [&](zoda::AnyView, Window& window, App& inner) {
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

}  // namespace
