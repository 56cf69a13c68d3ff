// Scrollbar: one frame of an overlay scrollbar with both bars shown (`Always`), its source
// scrolled a little before each frame: the prepaint (state, fade, styles, geometry, hitboxes) and
// the paint (quads, cursor, handlers). The element is built and laid out outside the measured
// time; the frame's lists are emptied in place between frames, as a window's draw does, while the
// scrollbar's state stays under its id (made by one frame before the measured ones). `allocs`
// counts heap allocations per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "bench/common/allocations.h"
#include "kit/base/scrollbar/scrollbar.h"
#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/window/frame/element_arena.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/element_conformance.h"

namespace kit_scrollbar_bench {
namespace {

using dedo_rive::Scrollbar;
using dedo_rive::ScrollbarAxis;
using zoda::App;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using zoda::Size;
using zoda::Window;

struct BenchSource : dedo_rive::ScrollbarHandle {
  Point<Pixels> position;
  Bounds<Pixels> viewport_bounds() const override { return {{px(0), px(0)}, {px(400), px(300)}}; }
  Point<Pixels> offset() const override { return position; }
  void set_offset(Point<Pixels> offset) override { position = offset; }
  Size<Pixels> content_size() const override { return {px(4000), px(30000)}; }
};

void kit_scrollbar_frame(benchmark::State& state) {
  zoda_test::ElementWindow w;
  auto source = std::make_shared<BenchSource>();
  const dedo_rive::SharedScrollbarHandle handle = source;
  const zoda::ElementId id("bench-scrollbar");
  uint64_t allocations = 0;
  auto body = [&](zoda::AnyView root, Window& window, App& app) {
    window.push_rendered_view(root.entity_id());
    float y = 0;
    // One frame: the element built and laid out, then its prepaint and paint measured.
    auto frame = [&](benchmark::State* timing) {
      zoda::window::Frame& next = window.next_frame();
      next.mouse_listeners.clear();
      next.hitboxes.clear();
      next.scene.clear();
      next.cursor_styles.clear();
      next.accessed_element_states.clear();
      window.begin_element_frame(false, app);  // fresh layout nodes and dispatch tree
      zoda::window::ElementArenaScope scope = zoda::window::ElementArenaScope::enter(app);
      y = y < -29000 ? 0 : y - 20;
      source->position = {px(-100), px(y)};
      {
        zoda::AnyElement bar = zoda::element::into_any(
            Scrollbar(handle).id(id).axis(ScrollbarAxis::Both).mode(dedo_rive::theme::ScrollbarMode::Always));
        zoda::LayoutId node = bar.request_layout(window, app);
        window.compute_layout(node, {zoda::AvailableSpace::definite(px(400)), zoda::AvailableSpace::definite(px(300))},
                              app);

        const zoda::Instant start = zoda::time::monotonic_now();
        const uint64_t before = bench_allocations();
        bar.prepaint(window, app);
        bar.paint(window, app);
        if (timing) {
          allocations += bench_allocations() - before;
          timing->SetIterationTime((zoda::time::monotonic_now() - start).as_seconds());
        }
      }
      std::move(scope).exit(app).clear(app);
    };
    frame(nullptr);  // makes the state and arms its hide timer
    for (auto _ : state) frame(&state);
    window.pop_rendered_view();
  };
  w.test_app().update([&](App& app) {
    if (!app.update_window(w.handle(), std::move(body))) state.SkipWithError("the window is gone");
  });
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(kit_scrollbar_frame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kit_scrollbar_bench
